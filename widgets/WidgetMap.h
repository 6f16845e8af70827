#pragma once

#include <QMap>

// The child widgets of one kind that a window creates, keyed by creation index.
// The window fills the map in its constructor; the widgets belong to the window through Qt's object tree, so the
// map only refers to them. Other windows reach them through the window's getters, which never insert a key.
template <class W> class WidgetMap
{
public:
    void insert(int key, W* widget) { m_map.insert(key, widget); }
    // The widget under `key`, or null when the key was never filled. Does not change the map.
    W* get(int key) const { return m_map.value(key, nullptr); }
    bool contains(int key) const { return m_map.contains(key); }
    int size() const { return m_map.size(); }
    QList<int> keys() const { return m_map.keys(); }
    const QMap<int, W*>& map() const { return m_map; }

private:
    QMap<int, W*> m_map;
};
