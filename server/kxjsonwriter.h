#ifndef KXJSONWRITER_H
#define KXJSONWRITER_H

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Appends compact JSON to a string; listings of a thousand rows are written straight
// into the answer instead of through a document tree.
class KXJsonWriter
{
public:
    KXJsonWriter& beginObject();
    KXJsonWriter& endObject();
    KXJsonWriter& beginArray();
    KXJsonWriter& endArray();
    KXJsonWriter& key(const char* sKey)
    {
        separate();
        // Keys are the service's own ASCII constants: no escaping needed.
        m_text.push_back('"');
        m_text.append(sKey);
        m_text.append("\":", 2);
        m_afterKey = true;
        return *this;
    }
    KXJsonWriter& value(std::string_view sValue);
    KXJsonWriter& value(const std::string& sValue) { return value(std::string_view(sValue)); }
    KXJsonWriter& value(const char* sValue) { return value(std::string_view(sValue)); }
    KXJsonWriter& value(int64_t nValue);
    KXJsonWriter& value(int nValue) { return value(static_cast<int64_t>(nValue)); }
    KXJsonWriter& value(bool bValue);
    KXJsonWriter& null();
    // A value that is already valid JSON (a nested object written elsewhere).
    KXJsonWriter& rawValue(const std::string& sJson);
    // The text to write one whole value into directly (the separator before it is
    // written): records of fixed keys go in a few appends instead of one per token.
    std::string& valueText()
    {
        separate();
        return m_text;
    }

    template <typename T>
    KXJsonWriter& field(const char* sKey, const T& value_) { key(sKey); return value(value_); }

    // Hands the text over to sink (and forgets it) once it holds nFirst bytes, later
    // every nNext bytes; writers of long lists call flushIfFull() between rows.
    void setSink(std::function<bool(const std::string&)> sink, size_t nFirst, size_t nNext);
    // False once the sink refused a part; the writer then stops handing over.
    bool flushIfFull()
    {
        return !m_sink || m_text.size() < m_flushAt || flush();
    }

    const std::string& text() const { return m_text; }
    // Bytes written so far, those handed to the sink included.
    size_t written() const { return m_handedOver + m_text.size(); }
    std::string take() { return std::move(m_text); }
    void reserve(size_t nBytes) { m_text.reserve(nBytes); }

    static void appendEscaped(std::string& sOut, std::string_view sValue);
    // Whether appendEscaped would append the value as it is.
    static bool isPlain(std::string_view sValue);

private:
    // Inline: a listing calls it for every key and value.
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (!m_first.empty()) {
            if (!m_first.back())
                m_text.push_back(',');
            m_first.back() = false;
        }
    }
    bool flush();

    std::string m_text;
    std::vector<bool> m_first;
    bool m_afterKey = false;
    std::function<bool(const std::string&)> m_sink;
    size_t m_flushAt = 0;
    size_t m_flushEvery = 0;
    size_t m_handedOver = 0;
    bool m_sinkFailed = false;
};

#endif
