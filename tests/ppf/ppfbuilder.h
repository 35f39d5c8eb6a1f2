// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Builds PPF patches byte by byte for the tests, so that every field can be set, left out or
// damaged on purpose. Kept independent of the library's own writer.

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

namespace brindle::test {

struct PatchRecord
{
    quint64 offset = 0;
    QByteArray data;
    QByteArray old; // written only with undo data
};

inline QByteArray le(quint64 v, int bytes)
{
    QByteArray b;
    for (int i = 0; i < bytes; ++i)
        b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return b;
}

inline QByteArray description(const QByteArray& text)
{
    return text.leftJustified(50, ' ', true);
}

// The 1024 bytes at `offset` of `file`, zeros where it ends.
inline QByteArray blockOf(const QByteArray& file, qsizetype offset)
{
    QByteArray block = offset < file.size() ? file.mid(offset, 1024) : QByteArray();
    block.append(QByteArray(1024 - block.size(), '\0'));
    return block;
}

inline QByteArray dizArea(const QByteArray& text, int lengthBytes)
{
    return "@BEGIN_FILE_ID.DIZ" + text + "@END_FILE_ID.DIZ" + le(quint64(text.size()), lengthBytes);
}

inline QByteArray ppf1(const QList<PatchRecord>& records, const QByteArray& desc = "PPF 1.0 test")
{
    QByteArray p = "PPF10" + QByteArray(1, '\0') + description(desc);
    for (const auto& r : records)
        p += le(r.offset, 4) + le(quint64(r.data.size()), 1) + r.data;
    return p;
}

inline QByteArray ppf2(quint32 inputSize, const QByteArray& block, const QList<PatchRecord>& records,
                       const QByteArray& diz = {}, const QByteArray& desc = "PPF 2.0 test")
{
    QByteArray p = "PPF20" + QByteArray(1, '\1') + description(desc) + le(inputSize, 4) + block;
    for (const auto& r : records)
        p += le(r.offset, 4) + le(quint64(r.data.size()), 1) + r.data;
    if (!diz.isNull())
        p += dizArea(diz, 4);
    return p;
}

inline QByteArray ppf3(const QList<PatchRecord>& records, bool undo, const QByteArray& block = {},
                       int imageType = 0, const QByteArray& desc = "PPF 3.0 test")
{
    QByteArray p = "PPF30" + QByteArray(1, '\2') + description(desc);
    p += char(imageType);
    p += char(block.isEmpty() ? 0 : 1);
    p += char(undo ? 1 : 0);
    p += char(0);
    p += block;
    for (const auto& r : records) {
        p += le(r.offset, 8) + le(quint64(r.data.size()), 1) + r.data;
        if (undo)
            p += r.old;
    }
    return p;
}

// Fixed pseudo-random bytes.
inline QByteArray noise(qsizetype size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(size, '\0');
    for (auto& c : b)
        c = static_cast<char>(gen.generate() & 0xFF);
    return b;
}

} // namespace brindle::test
