// The task model: registration and creation by name, selection by priority,
// removal by module; the factory's and the list's edge cases.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BizTestSupport.h"
#include "CZrBusTaskList.h"
#include "CZrMsgBusBaseTask.h"
#include "CZrMsgBusTaskList.h"
#include "TFactory.h"

namespace {

using Factory = TFactory<CZrMsgBusBaseTask>;

// Process-wide, so a test that reads it must clear it first; the table test clears it again just
// before the removal to count that step alone.
int g_deleted = 0;

class ProbeTask : public CZrMsgBusBaseTask {
public:
    ProbeTask(int kind, DWORD owner, int priority) : CZrMsgBusBaseTask(owner, ZrThreadTaskPriority(priority)), kind(kind) {}
    // The override keyword makes this compile only while the base destructor is virtual, which
    // every delete through CZrMsgBusBaseTask* relies on.
    ~ProbeTask() override { ++g_deleted; }
    int Execute(HWND) override { return 1; }
    int kind;
    // Position in the case's queued list, which tells apart probes of the same name; it stays -1
    // for tasks the factory makes.
    int index = -1;
    // A member of its own, released through the base pointer.
    std::wstring owned = std::wstring(64, L'x');
};

template <int Kind>
CZrMsgBusBaseTask* Make() {
    return new ProbeTask(Kind, kCommunicationOwner, 0);
}

using CreateFn = CZrMsgBusBaseTask* (*)();
// Indexed by kind. Slot 0 is empty because kind 0 means "no task" in the expectations, so a
// registration uses 1 or 2.
constexpr CreateFn kCreators[] = {nullptr, &Make<1>, &Make<2>};

struct Registration {
    const char* module;
    const char* name;
    int kind;  // which create function
};

struct Queued {
    const char* name;
    int priority;
    DWORD owner;
    unsigned char sync;
};

struct Creation {
    const char* name;
    int kind;  // 0: no task
};

struct Selection {
    DWORD owner;
    unsigned char sync;
    int index;  // of `queued`; -1: none
};

struct Case {
    const char* what;
    std::vector<Registration> registrations;
    std::vector<Queued> queued;
    std::optional<Selection> select;
    const char* removeModule;  // then RemoveTask and Removedll with it
    std::vector<Creation> creations;
    int remaining;  // queued tasks afterwards
    int deleted;    // by the removal
};

// In the first case the task with value 0 is periodic, so an ordinary request skips it and picks
// value 1 at index 2 over value 9. Selecting removes nothing, hence 3 remaining. In the module
// removal case both "A" tasks go, the periodic one too, giving 2 deleted and 1 remaining. Under a
// repeated registration "A" stays with module M, so removing N leaves it creatable as kind 1.
const Case kCases[] = {
    {"lowest priority value first, whatever came before",
     {{"M", "A", 1}},
     {{"A", 0, 3, 1}, {"A", 9, 3, 0}, {"A", 1, 3, 0}},
     Selection{3, 0, 2}, nullptr, {}, 3, 0},
    {"equal priorities give the oldest", {{"M", "A", 1}}, {{"A", 0, 3, 0}, {"A", 0, 3, 0}}, Selection{3, 0, 0},
     nullptr, {}, 2, 0},
    {"another owner's task is passed over", {{"M", "A", 1}}, {{"A", 0, 5, 0}, {"A", 1, 3, 0}}, Selection{3, 0, 1},
     nullptr, {}, 2, 0},
    {"periodic tasks for the periodic worker", {{"M", "A", 1}}, {{"A", 0, 3, 0}, {"A", 5, 3, 1}}, Selection{3, 1, 1},
     nullptr, {}, 2, 0},
    {"owner 0 is refused", {{"M", "A", 1}}, {{"A", 0, 0, 0}}, Selection{3, 0, -1}, nullptr, {}, 0, 0},
    {"nothing of that owner", {{"M", "A", 1}}, {{"A", 0, 3, 0}}, Selection{4, 0, -1}, nullptr, {}, 1, 0},
    {"creation by the registered name only",
     {{"M", "A", 1}, {"M", "B", 2}}, {}, std::nullopt, nullptr,
     {{"A", 1}, {"B", 2}, {"C", 0}, {"", 0}}, 0, 0},
    {"a second registration of a name changes nothing",
     {{"M", "A", 1}, {"N", "A", 2}}, {}, std::nullopt, "N", {{"A", 1}}, 0, 0},
    {"removal by module deletes its queued tasks and forgets its names",
     {{"M", "A", 1}, {"N", "B", 2}}, {{"A", 0, 3, 0}, {"B", 0, 3, 0}, {"A", 3, 3, 1}}, std::nullopt, "M",
     {{"A", 0}, {"B", 2}}, 1, 2},
    {"removal of an unknown module changes nothing",
     {{"M", "A", 1}}, {{"A", 0, 3, 0}}, std::nullopt, "X", {{"A", 1}}, 1, 0},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class TaskModelTable : public ::testing::TestWithParam<Case> {};

TEST_P(TaskModelTable, Holds) {
    const Case& c = GetParam();
    g_deleted = 0;
    for (const Registration& r : c.registrations) Factory::Regist(r.module, r.name, kCreators[r.kind]);

    std::vector<ProbeTask*> tasks;
    for (size_t i = 0; i < c.queued.size(); ++i) {
        const Queued& q = c.queued[i];
        auto* task = new ProbeTask(1, q.owner, q.priority);
        task->index = static_cast<int>(i);
        task->SetSyncFlag(q.sync);
        // Ownership passes to the list only on success. A refused task still belongs to the caller
        // and is deleted here; owner 0 is the one reason for refusal the table allows.
        if (CZrMsgBusTaskList::AppendTask(task, q.name)) {
            tasks.push_back(task);
        } else {
            EXPECT_EQ(q.owner, 0u);
            delete task;
        }
    }

    if (c.select) {
        DWORD key = 0;
        CZrMsgBusBaseTask* got = c.select->sync ? CZrMsgBusTaskList::GetSyncTask(c.select->owner, key)
                                                : CZrMsgBusTaskList::GetTask(c.select->owner, key);
        if (c.select->index < 0) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(static_cast<ProbeTask*>(got)->index, c.select->index);
            // The key handed back with the task must lead to the name it was queued under.
            EXPECT_EQ(CZrMsgBusTaskList::GetTypeName(key), c.queued[c.select->index].name);
        }
    }

    if (c.removeModule) {
        g_deleted = 0;
        // The queue is emptied first, while the factory still knows which names belong to the
        // module. This overload deletes the tasks it removes, unlike removal by key further down.
        EXPECT_EQ(CZrMsgBusTaskList::RemoveTask(std::string(c.removeModule)), 1);
        Factory::Removedll(c.removeModule);
        EXPECT_EQ(g_deleted, c.deleted);
    }

    for (const Creation& k : c.creations) {
        CZrMsgBusBaseTask* made = Factory::CreateInstance(k.name);
        if (k.kind == 0) {
            EXPECT_EQ(made, nullptr) << k.name;
        } else {
            ASSERT_NE(made, nullptr) << k.name;
            EXPECT_EQ(static_cast<ProbeTask*>(made)->kind, k.kind);
        }
        // Takes the pointer by reference and clears it. It also runs after a failed creation, so a
        // null pointer has to be accepted.
        Factory::Release(made);
        EXPECT_EQ(made, nullptr);
    }

    int remaining = 0;
    for (const char* name : {"A", "B"}) {
        // Each round takes out one task and counts it, whichever name it carries, so the sum over
        // both names is the number left in the list. Owners 3 and 5 cover what the table leaves
        // queued; a case that leaves a task of another owner would stop at the null check below.
        while (CZrMsgBusTaskList::IsExistedTask(name)) {
            ++remaining;
            DWORD key = 0;
            CZrMsgBusBaseTask* t = nullptr;
            for (DWORD owner : {3u, 5u})
                for (auto get : {&CZrMsgBusTaskList::GetTask, &CZrMsgBusTaskList::GetSyncTask})
                    if (!t) t = get(owner, key);
            ASSERT_NE(t, nullptr);
            ASSERT_EQ(CZrMsgBusTaskList::RemoveTask(key), 1);
            // Removal by key only unlinks the task, so the delete is the caller's.
            delete t;
        }
    }
    EXPECT_EQ(remaining, c.remaining);
    // The factory's registrations are shared by the whole process and the first registration of a
    // name wins, so leftovers would decide what later cases create.
    for (const Registration& r : c.registrations) Factory::Removedll(r.module);
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskModelTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "Case" + std::to_string(info.index);
                         });

// The registrations of the named modules (Business brings its own).
std::map<std::string, std::string> Registered(std::initializer_list<const char*> modules) {
    // The factory's map goes from task name to module and already holds the built-in tasks, so the
    // tests compare only the modules they name.
    std::map<std::string, std::string> out;
    for (const auto& [name, module] : Factory::GetDllTaskMap())
        for (const char* m : modules)
            if (module == m) out[name] = module;
    return out;
}

TEST(TaskModel, BusinessRegistersItsBuiltInTasks) {
    EXPECT_EQ(Registered({"Business"}), (std::map<std::string, std::string>{{"CZrRepairDbTask", "Business"},
                                                                           {"CZrScannerTask", "Business"},
                                                                           {"CZrSystemGetBlueTListTask", "Business"}}));
    for (const char* name : {"CZrRepairDbTask", "CZrScannerTask", "CZrSystemGetBlueTListTask"}) {
        CZrMsgBusBaseTask* task = Factory::CreateInstance(name);
        ASSERT_NE(task, nullptr) << name;
        EXPECT_EQ(task->GetOwner(), kCommunicationOwner);
        EXPECT_EQ(task->GetPriority(), ZrTaskPriorityNormal);
        EXPECT_EQ(task->GetSyncFlag(), 0);
        Factory::Release(task);
    }
}

TEST(TaskModel, RegistrationsOfAModuleAreItsOwn) {
    Factory::Regist("M", "A", &Make<1>);
    Factory::SyncRegist("M", "P", 30, &Make<2>);
    Factory::Regist("N", "B", &Make<1>);
    EXPECT_EQ(Registered({"M", "N"}), (std::map<std::string, std::string>{{"A", "M"}, {"B", "N"}, {"P", "M"}}));
    EXPECT_EQ(Factory::GetSyncMap(), (std::map<std::string, int>{{"P", 30}}));
    CZrMsgBusBaseTask* periodic = Factory::CreateSyncInstance("P");
    ASSERT_NE(periodic, nullptr);
    EXPECT_EQ(static_cast<ProbeTask*>(periodic)->kind, 2);
    Factory::Release(periodic);
    // "A" was registered without a period, so the periodic creator does not know it, although the
    // ordinary map lists both "A" and "P".
    EXPECT_EQ(Factory::CreateSyncInstance("A"), nullptr);
    Factory::Removedll("M");
    EXPECT_EQ(Registered({"M", "N"}), (std::map<std::string, std::string>{{"B", "N"}}));
    EXPECT_TRUE(Factory::GetSyncMap().empty());
}

TEST(TaskModel, APeriodOfLessThanASecondIsRefused) {
    // The timer divides its tick by the period.
    Factory::SyncRegist("M", "P", 0, &Make<1>);
    Factory::SyncRegist("M", "Q", -5, &Make<1>);
    EXPECT_TRUE(Factory::GetSyncMap().empty());
    // The refusal covers the whole registration: the names do not stay behind as ordinary tasks
    // either.
    EXPECT_TRUE(Registered({"M"}).empty());
}

TEST(TaskModel, FinishWithKeyZeroRemovesNothing) {
    auto* task = new ProbeTask(1, 3, 0);
    ASSERT_EQ(CZrMsgBusTaskList::AppendTask(task, "A"), 1);
    // Reports success although nothing is removed; the lookup below still finds the same task.
    // With its real key the task leaves the list, but it is not deleted, so the test does that
    // itself.
    EXPECT_EQ(task->Finish(0), 1);
    DWORD key = 0;
    ASSERT_EQ(CZrMsgBusTaskList::GetTask(3, key), task);
    EXPECT_EQ(task->Finish(key), 1);
    EXPECT_EQ(CZrMsgBusTaskList::IsExistedTask("A"), 0);
    EXPECT_EQ(task->Finish(key), 0);  // gone already
    delete task;
}

TEST(TaskModel, KeysComeFromOneCounterAndTwoTasksOfANameGoTogether) {
    // Keys are process-wide: in a fresh process the first is 1.
    CZrBusTaskList list;
    // These live on the stack, which works only because this list stores pointers and does not
    // delete what it removes.
    ProbeTask a(1, 3, 0), b(1, 3, 0), c(1, 3, 0);
    list.Insert(&a, "A");
    // Later keys are checked relative to this one, since earlier tests have already advanced the
    // counter. The three inserts get first, first + 1 and first + 2, and "A" holds the outer two.
    const DWORD first = list.KeysOf("A").at(0);
    list.Insert(&b, "B");
    list.Insert(&c, "A");
    EXPECT_EQ(list.KeysOf("A"), (std::vector<DWORD>{first, first + 2}));
    EXPECT_EQ(list.GetTypeNameFormKey(first + 1), "B");
    EXPECT_EQ(list.RemoveTask(std::string("A")), 1);
    EXPECT_FALSE(list.FindTypeName("A"));
    EXPECT_TRUE(list.FindTypeName("B"));
    // Removal by name returns 1 even when nothing matches, while removal by a key that is gone
    // returns 0.
    EXPECT_EQ(list.RemoveTask(std::string("Z")), 1);
    EXPECT_EQ(list.RemoveTask(first), 0);
    EXPECT_EQ(list.GetTypeNameFormKey(first), "");
    DWORD key = 0;
    EXPECT_EQ(list.GetMaxPriorityValue(3, key), &b);
    EXPECT_EQ(key, first + 1);
}

TEST(TaskModel, TaskCopiesKeepOwnerPriorityAndFlag) {
    ProbeTask a(1, 7, 4);
    a.SetSyncFlag(1);
    ProbeTask b(2, 3, 0);
    // The cast selects the base class assignment, so owner, priority and flag are copied while b
    // keeps its own kind, index and string.
    static_cast<CZrMsgBusBaseTask&>(b) = a;
    EXPECT_EQ(b.GetOwner(), 7u);
    EXPECT_EQ(b.GetPriority(), 4);
    EXPECT_EQ(b.GetSyncFlag(), 1);
}

}  // namespace
