#pragma once

#include <QString>

#include <utility>
#include <variant>

// Why an operation failed: a reason the caller may show or log.
struct Failure
{
    QString reason;
};

// The answer of an operation that can fail: its value, or the error that
// stopped it. The error is a Failure (a reason) unless the operation needs
// to tell its callers more (a registration that ran out of time).
//
//     Result<QByteArray> bytes = readTextFile(path);
//     if (!bytes)
//         return log(bytes.error().reason);
//     use(*bytes);
//
// and on the other side `return Failure{reason};` or `return bytes;`.
template<typename T, typename E = Failure>
class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(E error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T &value() const & { return std::get<0>(m_state); }
    T &value() & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    const T &operator*() const & { return value(); }
    T &operator*() & { return value(); }
    T &&operator*() && { return std::move(*this).value(); }
    const T *operator->() const { return &value(); }
    T *operator->() { return &value(); }

    // Only when !ok().
    const E &error() const { return std::get<1>(m_state); }

private:
    std::variant<T, E> m_state;
};

// An operation that gives nothing back but can fail.
template<typename E>
class [[nodiscard]] Result<void, E>
{
public:
    Result() = default;
    Result(E error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const E &error() const { return m_error; }

private:
    E m_error{};
    bool m_failed = false;
};
