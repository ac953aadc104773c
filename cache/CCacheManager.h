// An empty cache manager: no state, only a virtual destructor.
#pragma once

class CCacheManager {
public:
    CCacheManager();
    CCacheManager(const CCacheManager& other);
    CCacheManager& operator=(const CCacheManager& other);
    virtual ~CCacheManager();
};
