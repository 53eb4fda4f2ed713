#pragma once

#include <QString>

#include <optional>

// Reads a time typed by a person: "1:02:03.5", "2:03.250", "123.4" or "7",
// hours and minutes optional, the fraction in tenths, hundredths or
// thousandths. Nullopt for anything else, negative values included.
std::optional<int> parseTimeText(const QString& text);
