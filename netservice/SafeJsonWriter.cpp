/*
 * Turns JSON values into compact text with two recursive writers. PutCompact, behind CompactText,
 * appends to a string and needs no writer object. WriteValue appends to m_stream and sends string
 * values through m_converter, so whatever starts a new text has to empty the stream first. MakeAll
 * runs WriteValue twice: once for the body, then for the envelope that carries the finished body
 * as a string.
 */
#include "SafeJsonWriter.h"

#include <windows.h>

namespace {

// Built in a string first: a stream takes each character at a cost.
std::string FormEscaped(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // `from` is the first character not copied yet, so ordinary runs are appended in one go. For
    // "a b" the space at 1 appends "a" and "%20" and sets `from` to 2; the tail "b" follows after
    // the loop.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* code = nullptr;
        switch (text[i]) {
            case ' ': code = "%20"; break;
            // The percent sign is escaped too, so that decoding gives back the same text. A second
            // pass therefore escapes again: "%20" becomes "%2520".
            case '%': code = "%25"; break;
            case '&': code = "%26"; break;
            // A bare plus would be read as a space in a form body.
            case '+': code = "%2B"; break;
            // Continues the for loop, not the switch, so an ordinary character skips the append
            // below.
            default: continue;
        }
        out.append(text, from, i - from).append(code);
        from = i + 1;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// The old compact writer's string form: only the quote, the backslash and
// control characters are escaped, so ANSI bytes stay as they are.
void PutRawQuoted(std::string& out, const char* text, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    out += '"';
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 0x80 up don't pass for negative numbers below 0x20 and get
        // escaped.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += digits[c >> 4];
                    out += digits[c & 0xF];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

void PutCompact(std::string& out, const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: out += "null"; break;
        case Json::intValue: out += Json::valueToString(value.asLargestInt()); break;
        case Json::uintValue: out += Json::valueToString(value.asLargestUInt()); break;
        case Json::realValue: out += Json::valueToString(value.asDouble()); break;
        case Json::booleanValue: out += value.asBool() ? "true" : "false"; break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            // Taking both ends keeps a text with a zero byte inside at its full length.
            if (value.getString(&begin, &end)) PutRawQuoted(out, begin, static_cast<size_t>(end - begin));
            else out += "\"\"";
            break;
        }
        case Json::arrayValue: {
            out += '[';
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                if (i) out += ',';
                PutCompact(out, value[i]);
            }
            out += ']';
            break;
        }
        case Json::objectValue: {
            out += '{';
            // Members come in ascending order of name.
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (it != value.begin()) out += ',';
                const char* end = nullptr;
                const char* name = it.memberName(&end);
                PutRawQuoted(out, name, static_cast<size_t>(end - name));
                out += ':';
                PutCompact(out, *it);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

SafeJsonWriter::SafeJsonWriter(bool formEscape) : m_formEscape(formEscape) {}

SafeJsonWriter::~SafeJsonWriter() = default;

// Gives empty text whatever the value; the Make methods build the output and GetOutput returns it.
Json::String SafeJsonWriter::write(const Json::Value&) { return {}; }

void SafeJsonWriter::MakeBody(const Json::Value& body) {
    // Empties the stream, so the writer can be used again without remains of the previous text.
    m_stream.str(std::string());
    WriteValue(body);
}

void SafeJsonWriter::MakeAll(const Json::Value& body, const std::string& head, const std::string& prefix) {
    MakeBody(body);
    Json::Value inner(Json::objectValue);
    // The body goes in as text, not as a nested object: {"a":1} becomes a string value that is
    // quoted once more by the second pass.
    inner["body"] = m_stream.str();
    inner["pdaInfo"] = head;
    Json::Value root(Json::objectValue);
    root["reqData"].append(inner);

    // `inner` holds its own copy of the body by now, so the stream can be emptied for the
    // envelope.
    m_stream.str(std::string());
    m_stream << prefix;
    WriteValue(root);
    if (m_formEscape) {
        // The prefix is escaped along with the JSON, but '=' is not among the replaced characters,
        // so "jsonStr=" comes through unchanged.
        std::string text = FormEscaped(m_stream.str());
        m_stream.str(std::string());
        m_stream << text;
    }
    m_stream << "\r\n";
    // The finished text lies in the stream, so the converter is no longer needed for it.
    m_converter.Free();
}

std::string SafeJsonWriter::GetOutput() const { return m_stream.str(); }

void SafeJsonWriter::MakeUnsendBody(std::wstring& out, const Json::Value& body) {
    // A local writer without form escaping. The result has the shape {"body":"..."}, with neither
    // reqData nor pdaInfo.
    SafeJsonWriter writer(false);
    writer.MakeBody(body);
    Json::Value root(Json::objectValue);
    root["body"] = writer.GetOutput();
    writer.m_stream.str(std::string());
    writer.WriteValue(root);
    out = oslayer::text::ToWide(writer.GetOutput(), CP_ACP);
}

std::string SafeJsonWriter::MakeStr(const wchar_t* text) {
    // Building a std::wstring from a null pointer would be undefined, so null gives empty text
    // here.
    if (!text) return {};
    return MakeStr(std::wstring(text));
}

std::string SafeJsonWriter::MakeStr(const std::wstring& text) {
    std::string narrow = oslayer::text::FromWide(text, CP_ACP);
    TrandDataCode(narrow);
    return narrow;
}

int SafeJsonWriter::TrandDataCode(std::string& text) {
    text = FormEscaped(text);
    return 0;
}

std::string SafeJsonWriter::CompactText(const Json::Value& value) {
    std::string out;
    PutCompact(out, value);
    // The line feed belongs to the result: a null value gives "null" and a line feed.
    out += '\n';
    return out;
}

void SafeJsonWriter::WriteValue(const Json::Value& value) {
    switch (value.type()) {
        case Json::nullValue: m_stream << "null"; break;
        case Json::intValue: m_stream << Json::valueToString(value.asLargestInt()); break;
        case Json::uintValue: m_stream << Json::valueToString(value.asLargestUInt()); break;
        case Json::realValue: m_stream << Json::valueToString(value.asDouble()); break;
        case Json::booleanValue: m_stream << (value.asBool() ? "true" : "false"); break;
        case Json::stringValue: {
            const char* begin = nullptr;
            const char* end = nullptr;
            if (value.getString(&begin, &end)) WriteQuotedString(begin, static_cast<size_t>(end - begin));
            else m_stream << "\"\"";
            break;
        }
        case Json::arrayValue: {
            m_stream << '[';
            for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
                if (i) m_stream << ',';
                WriteValue(value[i]);
            }
            m_stream << ']';
            break;
        }
        case Json::objectValue: {
            m_stream << '{';
            // Members come in ascending order of name.
            for (auto it = value.begin(); it != value.end(); ++it) {
                if (it != value.begin()) m_stream << ',';
                const char* end = nullptr;
                const char* name = it.memberName(&end);
                m_stream << '"';
                // Names go out byte for byte, neither converted nor escaped, unlike in PutCompact,
                // so they have to be plain names without quotes or backslashes.
                m_stream.write(name, end - name);
                m_stream << "\":";
                WriteValue(*it);
            }
            m_stream << '}';
            break;
        }
    }
}

void SafeJsonWriter::WriteQuotedString(const char* text, size_t length) {
    m_stream << '"';
    // String values hold ANSI bytes, while the converter takes wide text. When the widening yields
    // nothing, just the two quotes are written.
    std::wstring wide = oslayer::text::ToWide(std::string_view(text, length), CP_ACP);
    if (!wide.empty()) {
        const char* escaped = m_converter.ToJsonEscape(wide.c_str(), static_cast<unsigned>(wide.size()));
        // Copied to the stream at once, before the next string goes through the same converter.
        if (escaped) m_stream.write(escaped, m_converter.GetByteCount());
    }
    m_stream << '"';
}
