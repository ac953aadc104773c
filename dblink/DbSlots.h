// The process-wide handles behind CModuleDA::m_BusinessDB and m_BaseDataDB,
// held shared so that a call in flight keeps its handle alive while another
// thread closes the pair.
#pragma once

#include <memory>

class CDbLink;

namespace dblink {
inline constexpr int kBusinessSlot = 0;
inline constexpr int kBaseDataSlot = 1;
std::shared_ptr<CDbLink> SlotHandle(int slot);
// The slot that holds `db`, or -1.
int SlotOf(const CDbLink* db);
}  // namespace dblink
