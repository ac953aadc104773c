// Brings one folder of base-data text files into the base-data database:
// "__<table>.txt" files list ids to delete, every other "<table>.txt" holds
// the table's new rows. Only tables of the base-data schema are touched.
#pragma once

#include <string>
#include <vector>

class BaseDataUpdate {
public:
    // 0; -1 for an empty path. Folder paths end with a backslash.
    int SetWorkFolder(const std::wstring& folder);
    // Every plain file of the work folder; sub-folders stay.
    void DeleteFilesInFolder();
    // 1 when every delete list and data file went in; else the first
    // failure (below 1); -1 when the folder cannot be listed.
    int FindFile();

    static bool IsTxtFile(const std::wstring& name);

    // Ids per statement and statements per transaction of a delete list.
    static constexpr int kIdsPerStatement = 500;
    static constexpr int kStatementsPerTransaction = 1000;

private:
    // 0 done; -1 unreadable; -2 a statement failed (rolled back); -3 unknown table.
    int ProcessDeleteList(const std::wstring& name);
    int ImportDataFile(const std::wstring& name);
    bool IsTableEmpty(const std::wstring& table);

    std::wstring m_workFolder;
};
