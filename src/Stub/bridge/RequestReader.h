#pragma once
// Reading the members of a page request. Requests are parsed with numbers
// kept as their literal text, so a number arrives as a string holding the
// digits as the page wrote them; every read below treats the two alike.
//
// Two ways of reading exist, and each handler uses the one its API defines:
// - the text read: every member gives some text and never fails;
// - the typed reads with a default: absent or null gives the default, a value
//   that cannot become the wanted type raises TBridgeError.

#include <rapidjson/document.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaloom {

// Parses a page message. Nesting of any depth is parsed without recursion,
// and numbers keep their literal text. A "\u" escape of half a surrogate
// pair reads as U+FFFD. False when the text is not one JSON value (trailing
// text included, also after a NUL byte).
bool ParseRequest(std::string_view text, rapidjson::Document& document);

class TRequestReader {
public:
    // A request that is not an object reads as one without members.
    explicit TRequestReader(const rapidjson::Value& request) : FRequest(request) {}

    // True when the object has the member, whatever its value. Where a
    // handler counts a member present only when its text is not empty, it
    // tests Text(name).empty() instead.
    bool Has(std::string_view name) const { return Find(name) != nullptr; }

    // The text read: absent gives empty text; a string its characters; a
    // number its literal text; true/false/null "true"/"false"/"null"; an
    // array or object empty text. With duplicate members the first counts.
    std::string Text(std::string_view name) const;
    // The text read with the handler's default for a member that is absent
    // or whose text is empty.
    std::string Text(std::string_view name, std::string_view fallback) const;

    // Typed reads: absent or null gives the default; a string is converted
    // from its characters; anything else raises TBridgeError.
    // Text: a string or number as written, true/false as "true"/"false".
    std::string ReadText(std::string_view name, std::string_view fallback = {}) const;
    // Integer: a whole number in the 64-bit range ("30000", 30000, 3e4).
    std::int64_t ReadInteger(std::string_view name, std::int64_t fallback) const;
    // Boolean: true/false, or the strings "true"/"false" in any case.
    bool ReadBoolean(std::string_view name, bool fallback) const;
    // Array: the array itself, or nullptr when absent or null (the caller's
    // default). The value belongs to the request.
    const rapidjson::Value* ReadArray(std::string_view name) const;

private:
    const rapidjson::Value* Find(std::string_view name) const;

    const rapidjson::Value& FRequest;
};

} // namespace tessaloom
