// One step of a database's ordered schema list; a row with id -1 ends a list.
// Kept an aggregate so the lists can be written as static tables.
#pragma once

#include <string>

class UpdateDBStruct {
public:
    int id = 0;
    std::wstring description;
    std::wstring sql;
    std::wstring dbName;
    int version = 0;
    int flag = 0;
};
