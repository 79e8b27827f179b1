#include "app/JsonDocument.h"

#include <cstddef>
#include <vector>

namespace vl {

namespace {

using json = nlohmann::json;

// Takes the first value and stops: whether the text begins with a whole document.
struct FirstValue : json::json_sax_t {
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

// A member's name as a message shows it: control characters as \u00XX.
void appendShown(std::string& out, std::string_view name) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out += ch;
        } else {
            out += "\\u00";
            out += HEX[c >> 4];
            out += HEX[c & 15];
        }
    }
}

// The key of the first text or member name holding a NUL, as "a.b[2]"; found with a
// stack of its own, since a deep document must not use up the thread's.
bool findNul(const json& root, std::string& where) {
    struct Visit {
        const json* node;
        std::size_t parent; // index in `seen`, or npos for the root
        std::string key;    // the member's name, or empty for an array element
        std::size_t index;
    };
    std::vector<Visit> seen{{&root, std::string::npos, {}, 0}};
    for (std::size_t at = 0; at < seen.size(); ++at) {
        const json& node = *seen[at].node;
        std::size_t hit = std::string::npos;
        if (node.is_string() && node.get_ref<const std::string&>().find('\0') != std::string::npos) hit = at;
        if (node.is_object()) {
            for (const auto& [name, value] : node.items()) {
                seen.push_back({&value, at, name, 0});
                if (name.find('\0') != std::string::npos) hit = seen.size() - 1;
                if (hit != std::string::npos) break;
            }
        } else if (node.is_array()) {
            for (std::size_t i = 0; i < node.size(); ++i)
                seen.push_back({&node[i], at, {}, i});
        }
        if (hit == std::string::npos) continue;
        std::vector<std::size_t> chain;
        for (std::size_t i = hit; i != 0 && i != std::string::npos; i = seen[i].parent)
            chain.push_back(i);
        where.clear();
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Visit& v = seen[*it];
            if (seen[v.parent].node->is_array()) {
                where += "[" + std::to_string(v.index) + "]";
            } else {
                if (!where.empty()) where += '.';
                // A name with a NUL is shown up to it, its other control characters
                // escaped, so the message stays one line.
                appendShown(where, std::string_view(v.key).substr(0, v.key.find('\0')));
            }
        }
        return true;
    }
    return false;
}

} // namespace

std::optional<json> parseJsonDocument(std::string_view text, std::string& error) {
    try {
        if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
            error = "holds a NUL byte (at byte " + std::to_string(nul + 1) + ")";
            return std::nullopt;
        }
        json root = json::parse(text.begin(), text.end(), nullptr, false);
        if (root.is_discarded()) {
            std::size_t byte = 0;
            try {
                const json again = json::parse(text.begin(), text.end());
                (void)again;
            } catch (const json::parse_error& e) {
                byte = e.byte;
            } catch (const json::exception&) {
                // A number beyond a double's range, for one: no position.
            }
            FirstValue first;
            const bool begins = json::sax_parse(text.begin(), text.end(), &first, json::input_format_t::json,
                                                /*strict=*/false);
            if (begins && byte > 0) {
                error = "has text after the JSON document (at byte " + std::to_string(byte) + ")";
            } else {
                error = byte > 0 ? "not valid JSON (at byte " + std::to_string(byte) + ")" : "not valid JSON";
            }
            return std::nullopt;
        }
        std::string where;
        if (findNul(root, where)) {
            error = "\"" + where + "\" holds a NUL character";
            return std::nullopt;
        }
        return root;
    } catch (...) {
        error = "cannot be read (out of memory)";
        return std::nullopt;
    }
}

} // namespace vl
