/*
 * Turns the flat, level-numbered menu rows into a tree by linking each row to the nearest earlier
 * row that is not deeper. Link has to run before the lookups, which only follow the links it
 * stored.
 */
#include "MenuTree.h"

namespace menuroute {

CMenuTree::CMenuTree(const MenuRow* rows, size_t tableRows) : m_rows(rows), m_tableRows(tableRows) {}

bool CMenuTree::Link() {
    size_t count = 0;
    while (count < m_tableRows && m_rows[count].level != kEndLevel) ++count;
    m_rowCount = count;
    m_links.assign(count, MenuLinks{});
    for (size_t i = 1; i < count; ++i) {
        int level = m_rows[i].level;
        size_t j = i;
        bool above = false;
        while (j > 0 && !above) above = m_rows[--j].level <= level;
        if (!above) continue;
        auto row = static_cast<SHORT>(i);
        auto found = static_cast<SHORT>(j);
        // Row 15 (level 1) meets row 14 (level 0) and becomes its first child. Row 24 walks back
        // over the level 2 rows to row 15, becomes its next sibling and copies parent 14, which is
        // already set because rows are linked top down.
        if (m_rows[j].level == level - 1) {
            m_links[j].firstChild = row;
            m_links[i].parent = found;
        } else if (m_rows[j].level == level) {
            m_links[j].nextSibling = row;
            m_links[i].previous = found;
            m_links[i].parent = m_links[j].parent;
        } else {
            return false;
        }
    }
    return true;
}

LONG CMenuTree::RootOf(ULONG role) const {
    if (m_rowCount == 0 || role == 0) return kNoRow;
    LONG row = 0;
    // Roots are siblings at level 0, so role 3 goes from row 0 to 14 to 35.
    for (ULONG n = 1; n < role && row != kNoRow; ++n) row = m_links[row].nextSibling;
    return row;
}

LONG CMenuTree::Child(LONG parent, ULONG index) const {
    if (!IsRow(parent)) return kNoRow;
    LONG row = m_links[parent].firstChild;
    for (ULONG n = 0; n < index && row != kNoRow; ++n) row = m_links[row].nextSibling;
    return row;
}

}  // namespace menuroute
