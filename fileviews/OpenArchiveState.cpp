/*
 * Keeps no mode of its own: it reads and writes the tree's flag, and signals each change made
 * through it.
 */
#include "OpenArchiveState.h"

#include "TreeWidgetUI.h"

OpenArchiveState::OpenArchiveState(TreeWidgetUI* tree, QObject* parent)
    : QObject(parent)
    , m_tree(tree)
{
}

void OpenArchiveState::setTree(TreeWidgetUI* tree)
{
    m_tree = tree;
}

TreeWidgetUI* OpenArchiveState::tree() const
{
    return m_tree;
}

bool OpenArchiveState::archiveMode() const
{
    return m_tree && m_tree->m_archiveMode;
}

void OpenArchiveState::setArchiveMode(bool archiveMode)
{
    // Each new listing sets the mode again, so an unchanged value must end here without a signal.
    if (!m_tree || m_tree->m_archiveMode == archiveMode)
        return;
    m_tree->m_archiveMode = archiveMode;
    emit archiveModeChanged(archiveMode);
}
