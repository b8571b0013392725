/*
 * Parses XML or binary property lists with libplist and turns the resulting node tree into Qt
 * values. propertyListFromFile reads the file within the size limit and hands the bytes to
 * propertyListFromData. That function picks the binary or XML parser by the leading bytes,
 * converts the root with the recursive fromNode and frees the libplist tree afterwards. Strings,
 * data, dictionary keys and iterators handed out by libplist are released with free() once they
 * have been copied into Qt types.
 */
#include "platform/PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>
#include <climits>
#include <cstdlib>
#include <plist/plist.h>

namespace qrv {

namespace {

// Nesting deeper than any list the program uses is cut off rather than
// followed, so crafted input cannot exhaust the stack here.
constexpr int kMaxDepth = 64;

QVariant fromNode(plist_t node, int depth)
{
    // The root has depth 0, so containers nested more than 64 levels below it read as invalid
    // values instead of being followed further.
    if (!node || depth > kMaxDepth)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        const qint64 v = static_cast<qint64>(u);
        // Values that fit an int become int and larger ones stay qint64: 42 gives int 42,
        // 5000000000 gives qint64.
        return (v >= INT_MIN && v <= INT_MAX) ? QVariant(int(v)) : QVariant(v);
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        const QString text = QString::fromUtf8(s ? s : "");
        free(s);
        return text;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &bytes, &len);
        const QByteArray data(bytes, qsizetype(len));
        free(bytes);
        return data;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list << fromNode(plist_array_get_item(node, i), depth + 1);
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        if (!it)
            return map;
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null key marks the end of the dictionary.
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), fromNode(value, depth + 1));
            free(key);
        }
        free(it);
        return map;
    }
    default:
        return {};
    }
}

bool looksLikeXml(const QByteArray& data)
{
    qsizetype i = 0;
    // Skips a UTF-8 byte-order mark, then spaces, tabs and line breaks; the first byte left must
    // be '<'.
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return i < data.size() && data[i] == '<';
}

} // namespace

std::optional<QVariant> propertyListFromData(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > kMaxPropertyListSize)
        return std::nullopt;
    plist_t root = nullptr;
    // Input that is neither binary nor XML leaves root null and is refused below; the size check
    // above keeps the uint32_t casts exact.
    if (data.startsWith("bplist00"))
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    else if (looksLikeXml(data))
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        return std::nullopt;
    const QVariant value = fromNode(root, 0);
    plist_free(root);
    return value;
}

std::optional<QVariant> propertyListFromFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isDir() || info.size() > kMaxPropertyListSize)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read at most one byte more than allowed, in case the file grew.
    const QByteArray data = file.read(kMaxPropertyListSize + 1);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return propertyListFromData(data);
}

} // namespace qrv
