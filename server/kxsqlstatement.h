#ifndef KXSQLSTATEMENT_H
#define KXSQLSTATEMENT_H

#include <cstdint>
#include <string>

// What an engine implements for one prepared statement (see KXSqlStatement).
class KXSqlStatementImpl
{
public:
    enum Step { Row, Done, Error };

    virtual ~KXSqlStatementImpl() = default;
    virtual bool bindText(int nIndex, const std::string& sValue) = 0;
    virtual bool bindBlob(int nIndex, const std::string& sBytes) = 0;
    virtual bool bindInteger(int nIndex, int64_t nValue) = 0;
    virtual bool bindNull(int nIndex) = 0;
    // An object for an SQL function of this process to read (SQLite's pointer values).
    virtual bool bindPointer(int nIndex, void* pValue, const char* sType)
    {
        (void)nIndex;
        (void)pValue;
        (void)sType;
        return false;
    }
    virtual Step step() = 0;
    virtual std::string text(int nColumn) const = 0;
    // The text into sOut, whose storage it may reuse (rows read one after another).
    virtual void readText(int nColumn, std::string& sOut) const { sOut = text(nColumn); }
    // The text appended to sOut (a value copied into an answer as it is).
    virtual void appendText(int nColumn, std::string& sOut) const { sOut += text(nColumn); }
    virtual std::string blob(int nColumn) const = 0;
    virtual int64_t integer(int nColumn) const = 0;
    virtual double real(int nColumn) const = 0;
    virtual bool isNull(int nColumn) const = 0;
    // The borrow ended: forget the bound values and the rows, ready for the next one.
    virtual void release() = 0;
};

// A prepared statement borrowed from its connection's cache; every value is bound,
// never spliced into the text. It is reset and unbound when the borrow ends. The same
// object serves every engine (see KXSqlConnection).
class KXSqlStatement
{
public:
    KXSqlStatement() = default;
    // bOwned: a statement of its own, deleted when this ends; otherwise a cached one,
    // handed back with release().
    KXSqlStatement(KXSqlStatementImpl* pImpl, bool bOwned) : m_impl(pImpl), m_owned(bOwned) {}
    KXSqlStatement(KXSqlStatement&& other) noexcept
        : m_impl(other.m_impl), m_owned(other.m_owned), m_failed(other.m_failed)
    {
        other.m_impl = nullptr;
    }
    KXSqlStatement(const KXSqlStatement&) = delete;
    KXSqlStatement& operator=(const KXSqlStatement&) = delete;
    ~KXSqlStatement();

    bool isValid() const { return m_impl != nullptr; }

    // Parameters are numbered from 1, as in the SQL text (?1, ?2, ...).
    KXSqlStatement& bind(int nIndex, const std::string& sValue);
    KXSqlStatement& bind(int nIndex, const char* sValue) { return bind(nIndex, std::string(sValue)); }
    KXSqlStatement& bind(int nIndex, int64_t nValue);
    KXSqlStatement& bind(int nIndex, int nValue) { return bind(nIndex, static_cast<int64_t>(nValue)); }
    KXSqlStatement& bindNull(int nIndex);
    // Bytes that are not text (an attachment's content).
    KXSqlStatement& bindBlob(int nIndex, const std::string& sBytes);
    // An object of this process for an SQL function it registered (SQLite only); it
    // must outlive the statement's rows.
    KXSqlStatement& bindPointer(int nIndex, void* pValue, const char* sType);

    // The next row; false at the end or on an error (see failed()).
    bool next();
    // Runs to the end; true when the statement completed.
    bool exec();
    bool failed() const { return m_failed; }

    std::string text(int nColumn) const { return m_impl->text(nColumn); }
    // The text into sOut, reusing its storage (rows read one after another).
    void readText(int nColumn, std::string& sOut) const { m_impl->readText(nColumn, sOut); }
    void appendText(int nColumn, std::string& sOut) const { m_impl->appendText(nColumn, sOut); }
    std::string blob(int nColumn) const { return m_impl->blob(nColumn); }
    int64_t integer(int nColumn) const { return m_impl->integer(nColumn); }
    double real(int nColumn) const { return m_impl->real(nColumn); }
    bool isNull(int nColumn) const { return m_impl->isNull(nColumn); }

    // Reads the row's columns, from the first on, into the given fields in order: a
    // string takes the text, an integer the number, a bool whether it is non-zero.
    template <typename... Fields>
    void columns(Fields&... fields) const
    {
        int nColumn = 0;
        (column(nColumn++, fields), ...);
    }

private:
    void column(int nColumn, std::string& sValue) const { m_impl->readText(nColumn, sValue); }
    void column(int nColumn, int64_t& nValue) const { nValue = integer(nColumn); }
    void column(int nColumn, int& nValue) const { nValue = static_cast<int>(integer(nColumn)); }
    void column(int nColumn, bool& bValue) const { bValue = integer(nColumn) != 0; }

    KXSqlStatementImpl* m_impl = nullptr;
    bool m_owned = false;
    bool m_failed = false;
};

#endif
