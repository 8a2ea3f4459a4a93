#pragma once
// Small number helpers of the benchmark programs.

#include <algorithm>
#include <charconv>
#include <string_view>
#include <system_error>
#include <vector>

namespace tessaloom::bench {

// The median of the samples: the middle one, or the mean of the two middle
// ones for an even count; 0 for none.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A count given on the command line: a whole positive number, else `fallback`.
inline int ParseCount(std::string_view text, int fallback) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0 ? value : fallback;
}

} // namespace tessaloom::bench
