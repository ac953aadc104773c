// The links of the menu table: parent, first child, next sibling and
// previous sibling of every row, rebuilt before every role operation.
#pragma once

#include <cstddef>
#include <vector>

#include <windows.h>

#include "MenuTable.h"

namespace menuroute {

inline constexpr SHORT kNoRow = -1;

struct MenuLinks {
    SHORT parent = kNoRow;
    SHORT firstChild = kNoRow;
    SHORT nextSibling = kNoRow;
    SHORT previous = kNoRow;
};

class CMenuTree {
public:
    explicit CMenuTree(const MenuRow* rows = kMenuTable, size_t tableRows = kMenuTableRows);

    // False when a row lies two or more levels below the row before it that
    // is not deeper; the links built so far stay.
    bool Link();

    // Rows before the end row; 0 until the first Link.
    size_t RowCount() const { return m_rowCount; }
    bool IsRow(LONG row) const { return row >= 0 && static_cast<size_t>(row) < m_rowCount; }
    const MenuRow& Row(LONG row) const { return m_rows[row]; }
    const MenuLinks& Links(LONG row) const { return m_links[row]; }

    // The root of a role: row 0, then along the next-sibling links role - 1
    // times; kNoRow when the chain ends first.
    LONG RootOf(ULONG role) const;
    // The parent's child number `index` (0 the first child), kNoRow if none.
    LONG Child(LONG parent, ULONG index) const;

private:
    const MenuRow* m_rows;
    size_t m_tableRows;
    size_t m_rowCount = 0;
    std::vector<MenuLinks> m_links;
};

}  // namespace menuroute
