// An empty base kept for modules outside the system.
#pragma once

class CTableSchema {
public:
    CTableSchema() = default;
    CTableSchema(const CTableSchema&) = default;
    CTableSchema& operator=(const CTableSchema&) = default;
    virtual ~CTableSchema() = default;
};
