/*
 * Defines the special members out of line with their default, member-wise behaviour.
 */
#include "CCacheManager.h"

CCacheManager::CCacheManager() = default;
CCacheManager::CCacheManager(const CCacheManager&) = default;
CCacheManager& CCacheManager::operator=(const CCacheManager&) = default;
CCacheManager::~CCacheManager() = default;
