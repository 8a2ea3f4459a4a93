#pragma once
// A module's handlers, each registered against the page function it answers,
// so a module cannot answer a type the table lacks (PageFunction() fails to
// compile) nor one that the dispatcher routes to another module (checked when
// the map is built, and by the tests).

#include "bridge/PageApiTable.h"

#include <cassert>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaloom {

template <class Handler>
class TPageHandlers {
public:
    struct Entry {
        const TPageFunction* fn;
        Handler handler;
    };

    TPageHandlers(ApiModule owner, std::initializer_list<std::pair<const TPageFunction&, Handler>> handlers) {
        for (const auto& [fn, handler] : handlers) {
            assert(fn.module == owner && fn.family && "a handler must answer a function routed to its module");
            static_cast<void>(owner);
            FEntries.emplace(fn.type, Entry{&fn, handler});
        }
    }

    // The entry of a type; nothing for a type the module does not answer.
    const Entry* Find(std::string_view type) const {
        const auto found = FEntries.find(type);
        return found == FEntries.end() ? nullptr : &found->second;
    }

    std::vector<const TPageFunction*> Functions() const {
        std::vector<const TPageFunction*> functions;
        for (const auto& entry : FEntries) functions.push_back(entry.second.fn);
        return functions;
    }

private:
    std::unordered_map<std::string_view, Entry> FEntries;
};

} // namespace tessaloom
