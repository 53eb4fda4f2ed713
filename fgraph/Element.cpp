/*
 * Holds a tree of values, each being nothing, text, a list or a map, in records held by
 * shared_ptr. map() and list() convert a record in place, so elements that share it see the
 * change. The empty record common to default elements is the exception: it is replaced, never
 * written to.
 */
#include "Element.h"

#include <stdexcept>
#include <variant>

namespace zev {

struct Element::Value {
    std::variant<std::monostate, std::string, List, Map> v;
};

const std::shared_ptr<Element::Value>& Element::nothing()
{
    static const std::shared_ptr<Value> record = std::make_shared<Value>();
    return record;
}

Element::Element()
    : value_(nothing())
{
}

Element::Element(const std::string& text)
    : value_(std::make_shared<Value>(Value {text}))
{
}

Element::Element(const char* text)
    : Element(std::string(text ? text : ""))
{
}

Element::Element(const List& list)
    : value_(std::make_shared<Value>(Value {list}))
{
}

Element::Element(const Map& map)
    : value_(std::make_shared<Value>(Value {map}))
{
}

Element::Kind Element::kind() const
{
    // Relies on Kind listing its values in the order of the variant's alternatives.
    return static_cast<Kind>(value_->v.index());
}

std::string Element::text() const
{
    if (auto* s = std::get_if<std::string>(&value_->v))
        return *s;
    return {};
}

Element::Map& Element::map()
{
    if (auto* m = std::get_if<Map>(&value_->v))
        return *m;
    // Text or a list is dropped here, whereas list() keeps the former value as its first entry.
    if (kind() == Nothing)
        value_ = std::make_shared<Value>(Value {Map {}});
    else
        value_->v = Map {};
    return std::get<Map>(value_->v);
}

Element::List& Element::list()
{
    if (auto* l = std::get_if<List>(&value_->v))
        return *l;
    if (kind() == Nothing) {
        value_ = std::make_shared<Value>(Value {List {}});
    } else {
        // The former value moves into a record of its own, which the list's
        // single entry shares.
        Element former;
        former.value_ = std::make_shared<Value>(Value {std::move(value_->v)});
        value_->v = List {former};
    }
    return std::get<List>(value_->v);
}

// Empty parts are skipped, so "/a//b" leads to b inside a, while "" and "/" throw before anything
// changes. Each step goes through map(), so text or a list on the way gives place to a map.
Element& Element::child(const std::string& path)
{
    Element* at = this;
    bool any = false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            at = &at->map()[path.substr(start, end - start)];
            any = true;
        }
        start = end + 1;
    }
    if (!any)
        throw std::invalid_argument("zev::Element path without a key: '" + path + "'");
    return *at;
}

} // namespace zev
