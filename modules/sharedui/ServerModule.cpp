/*
 * Builds the COM server object on first call and shares it afterwards.
 */
#include "CZrCommonModule.h"

namespace sharedui {

oslayer::comserver::ServerModule& Server() {
    static oslayer::comserver::ServerModule module;
    return module;
}

}  // namespace sharedui
