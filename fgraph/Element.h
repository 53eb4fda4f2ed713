#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace zev {

// A reference-counted tree value for diagnostics: nothing, a string, a list
// of elements or a map from strings to elements.
//
// Copies share one value record, so a change through one copy shows through
// all of them. Records of kind Nothing are shared by every default element
// and never changed in place: map() and list() give such an element a new
// record. Single-threaded.
class Element {
public:
    enum Kind { Nothing = 0, String = 1, ListKind = 2, MapKind = 3 };
    using List = std::vector<Element>;
    using Map = std::map<std::string, Element>;

    Element();
    Element(const std::string& text);
    Element(const char* text);
    Element(const List& list);
    Element(const Map& map);
    // Any value a text stream can write, stored as its text.
    template <typename T>
        requires(!std::is_convertible_v<T, std::string> && !std::is_same_v<std::decay_t<T>, Element>
                 && !std::is_same_v<std::decay_t<T>, List> && !std::is_same_v<std::decay_t<T>, Map>)
    Element(const T& value)
        : Element(format(value))
    {
    }

    Kind kind() const;
    // The string of a String element, empty otherwise.
    std::string text() const;

    // Makes the element a map (dropping any other value) and returns it.
    Map& map();
    // Makes the element a list and returns it; a string or map becomes the
    // single entry of the new list.
    List& list();

    // Walks the "/"-separated path through map entries, creating missing
    // ones. Throws std::invalid_argument for a path without a piece.
    Element& child(const std::string& path);

    // Same record, not equal contents.
    bool sharesWith(const Element& other) const { return value_ == other.value_; }

private:
    struct Value;
    static const std::shared_ptr<Value>& nothing();

    template <typename T>
    static std::string format(const T& value)
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }

    std::shared_ptr<Value> value_;
};

} // namespace zev
