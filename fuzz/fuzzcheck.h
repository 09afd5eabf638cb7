#pragma once

// Shared by the fuzz harnesses: the libFuzzer entry point they define, and
// the check that stops the run when a unit breaks one of its own rules. A
// crash is not the only fault worth finding: a wrong answer aborts too, so
// libFuzzer keeps the input that caused it.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

[[noreturn]] inline void fuzzFail(const char *condition, const char *file, int line, const QString &detail)
{
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    if (!detail.isEmpty())
        std::fprintf(stderr, "  %s\n", detail.toUtf8().constData());
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            fuzzFail(#condition, __FILE__, __LINE__, QString());                                             \
    } while (false)

// The same, with a text that tells what went wrong.
#define FUZZ_CHECK_WHY(condition, detail)                                                                    \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            fuzzFail(#condition, __FILE__, __LINE__, (detail));                                              \
    } while (false)

inline QByteArrayView fuzzBytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Cuts the input into pieces, each written as one length byte (the piece
// holds that many bytes plus one) and its bytes; a last piece shorter than
// its length byte says is taken as it is. Lets one input describe how a
// stream arrives in reads.
class FuzzPieces
{
public:
    explicit FuzzPieces(QByteArrayView input)
        : m_input(input)
    {
    }

    bool atEnd() const { return m_at >= m_input.size(); }
    QByteArrayView next()
    {
        const qsizetype length = qsizetype(static_cast<unsigned char>(m_input[m_at])) + 1;
        ++m_at;
        const QByteArrayView piece = m_input.sliced(m_at, qMin(length, m_input.size() - m_at));
        m_at += piece.size();
        return piece;
    }

private:
    QByteArrayView m_input;
    qsizetype m_at = 0;
};
