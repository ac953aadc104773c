// The tables of a server library with one class, built from its one
// description.
#include "oslayer/comserver.h"

namespace oslayer::comserver {
namespace {

// The tables RegisterServer and UnregisterServer walk; they point into this
// object, so it is used where it stands.
struct Tables {
    explicit Tables(const SingleClassServer& server)
        : cls{server.entry.clsid, server.description, server.progId, server.versionIndependentProgId,
              server.threadingModel, server.libid},
          iface{server.iid, server.interfaceName},
          typeLib{server.libid, server.typeLibName, L"1.0", 0, &iface, server.iid ? 1u : 0u} {}
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    ServerRegistration Registration(const SingleClassServer& server) const {
        return {LibraryPathOf(&server), server.appId, server.appName, &cls, 1, server.libid ? &typeLib : nullptr};
    }

    ClassRegistration cls;
    InterfaceRegistration iface;
    TypeLibRegistration typeLib;
};

}  // namespace

HRESULT GetClassObject(const SingleClassServer& server, REFCLSID clsid, REFIID riid, void** ppv) {
    return GetClassObject(&server.entry, 1, clsid, riid, ppv);
}

HRESULT RegisterServer(const SingleClassServer& server) {
    const Tables tables(server);
    return RegisterServer(tables.Registration(server));
}

HRESULT UnregisterServer(const SingleClassServer& server) {
    const Tables tables(server);
    return UnregisterServer(tables.Registration(server));
}

}  // namespace oslayer::comserver
