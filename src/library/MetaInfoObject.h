// One node of the metadata outline of the information panel: a group ("General",
// "Exif", "Tiff") holding rows, or a row holding a label and a property value.
// A plain value type; the outline is a list of group nodes.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace qrv {

class MetaInfoObject {
public:
    MetaInfoObject() = default;
    MetaInfoObject(QString title, QVariant value) : m_title(std::move(title)), m_value(std::move(value)) {}

    // A node with `label` and `value`.
    static MetaInfoObject metaInfoWithKey(const QString& label, const QVariant& value);
    // A row with the value of `dictionary[key]`, or none when the key is absent.
    static std::optional<MetaInfoObject> metaInfoObjectWithDictionary(const QVariantMap& dictionary, const QString& key,
                                                                      const QString& label);

    // Adds a child, making this node a group on first use; nothing is ignored.
    void addChild(const std::optional<MetaInfoObject>& child);
    // Makes this node a group without rows yet.
    void makeGroup();

    const QString& title() const { return m_title; }
    const QVariant& value() const { return m_value; }
    // The text of the "value" column (see metaInfoValueText).
    QString valueText() const;
    // A group is a node with a list of children, even an empty one.
    bool isGroup() const { return m_children.has_value(); }
    const std::vector<MetaInfoObject>& children() const;

private:
    QString m_title;
    QVariant m_value;
    std::optional<std::vector<MetaInfoObject>> m_children;
};

} // namespace qrv
