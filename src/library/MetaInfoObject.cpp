/*
 * Builds nodes of the metadata outline. The factories make a row from a label and a value, or from
 * one dictionary entry; addChild turns a node into a group on first use. valueText formats the
 * value through metaInfoValueText, using the title as well.
 */
#include "library/MetaInfoObject.h"

#include "library/ExifValueText.h"

namespace qrv {

MetaInfoObject MetaInfoObject::metaInfoWithKey(const QString& label, const QVariant& value)
{
    return MetaInfoObject(label, value);
}

std::optional<MetaInfoObject> MetaInfoObject::metaInfoObjectWithDictionary(const QVariantMap& dictionary,
                                                                           const QString& key, const QString& label)
{
    const auto it = dictionary.constFind(key);
    if (it == dictionary.constEnd())
        return std::nullopt;
    return MetaInfoObject(label, it.value());
}

void MetaInfoObject::addChild(const std::optional<MetaInfoObject>& child)
{
    // An absent row, as metaInfoObjectWithDictionary returns for a missing key, is dropped without
    // making this node a group.
    if (!child)
        return;
    makeGroup();
    m_children->push_back(*child);
}

void MetaInfoObject::makeGroup()
{
    if (!m_children)
        m_children.emplace();
}

QString MetaInfoObject::valueText() const
{
    return metaInfoValueText(m_title, m_value);
}

const std::vector<MetaInfoObject>& MetaInfoObject::children() const
{
    static const std::vector<MetaInfoObject> none;
    // Every leaf returns the same static empty vector, so callers can loop over children() without
    // checking isGroup() first.
    return m_children ? *m_children : none;
}

} // namespace qrv
