#pragma once

// What both builds' clients refuse before a request goes out (HttpClient.cpp on curl,
// HttpClientWeb.cpp on the browser's fetch).

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>

namespace vl::http {

constexpr std::size_t MAX_URL_LENGTH = 2048;

inline bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Header lines are ours, but a line break in one would start another header.
inline bool plainHeaderText(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Why the request cannot go out, or nullptr.
inline const char* refused(const std::string& url, const std::map<std::string, std::string>& headers) {
    if (url.empty() || url.size() > MAX_URL_LENGTH ||
        !(startsWith(url, "http://") || startsWith(url, "https://")))
        return "not an http or https address";
    for (const auto& [name, value] : headers)
        if (name.empty() || !plainHeaderText(name) || !plainHeaderText(value))
            return "a request header holds a line break";
    return nullptr;
}

} // namespace vl::http
