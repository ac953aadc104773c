// The engine object (create, compact, repair) and its error collection.
#include <utility>
#include <vector>

#include "oslayer/files.h"
#include "oslayer/sqlce.h"
#include "com/object.h"
#include "sqlce/connection_text.h"
#include "sqlce/hooks.h"
#include "sqlce/maintenance.h"
#include "sqlce/provider.h"
#include "sqlce/store.h"

namespace oslayer::sqlce {
namespace {

// The errors of the calling thread's last failed engine call.
thread_local std::vector<std::pair<HRESULT, std::wstring>> t_engineErrors;

// Fills the IDispatch slots of a dual interface without offering late binding: no type
// information, no names, no members by id. Callers have to use the interface's own methods.
template <class Interface>
class DispatchBase : public Interface {
public:
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (!count) return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        // Nulls the output even on refusal, so the caller holds no stray pointer.
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// The operations share one pattern: Begin clears what the last call left, the texts are parsed,
// the file work runs only if parsing succeeded, and End turns the Failure into an HRESULT and
// records it. The object has no data of its own; the errors live in the thread's list, where
// EngineErrors reads them.
class Engine final : public DispatchBase<ISSCEEngine>, public ISupportErrorInfo, com::RefCounted {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        com::ComPtr<Engine> engine(new Engine());
        return engine->QueryInterface(riid, ppv);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // IUnknown, IDispatch and ISSCEEngine share one pointer, because the interface derives
        // from the other two; ISupportErrorInfo is a separate base with its own.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISSCEEngine)
            return Hand(static_cast<ISSCEEngine*>(this), ppv);
        if (riid == IID_ISupportErrorInfo) return Hand(static_cast<ISupportErrorInfo*>(this), ppv);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }
    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override { return riid == IID_ISSCEEngine ? S_OK : S_FALSE; }

    HRESULT CreateDatabase(BSTR connection) override {
        Begin();
        ConnectionText target;
        Failure f = ParseConnectionText(connection, target);
        // Runs only after a successful parse, as a refused text can leave target partly filled.
        if (!f.failed()) f = CreateDatabaseFile(files::HostPath(target.dataSource), target.password);
        return End(f);
    }

    HRESULT CompactDatabase(BSTR source, BSTR destination) override {
        Begin();
        ConnectionText from, to;
        Failure f = ParseBoth(source, destination, from, to);
        if (!f.failed())
            f = CompactDatabaseFile(files::HostPath(from.dataSource), from.password, files::HostPath(to.dataSource),
                                    to.password);
        return End(f);
    }

    HRESULT Repair(BSTR source, BSTR destination, REPAIROPTION option) override {
        Begin();
        HRESULT injected = TakeInjectedFailure(Hook::Repair);
        // Goes through End like any other failure, so the error collection shows it too.
        if (FAILED(injected)) return End(Failure{injected, L"injected failure", 0});
        // Tested before the texts are parsed, so an unknown option is reported even when the texts
        // are faulty as well.
        if (option != REPAIROPTION_DELETECORRUPTED && option != REPAIROPTION_RECOVERCORRUPTED)
            return End(Failure{E_INVALIDARG, L"The repair option is not known.", 0});
        ConnectionText from, to;
        Failure f = ParseBoth(source, destination, from, to);
        if (!f.failed())
            f = RepairDatabaseFile(files::HostPath(from.dataSource), from.password, files::HostPath(to.dataSource),
                                   to.password);
        return End(f);
    }

private:
    // Must come first in each operation. Without it, a call that succeeds would leave the errors
    // of an earlier one visible.
    static void Begin() {
        t_engineErrors.clear();
        ClearFailure();
    }
    // Reports a failure in two places: the thread's list for ISSCEError, and the posted error for
    // ISupportErrorInfo clients. As Begin empties the list and each operation ends here once, the
    // list holds at most one record.
    static HRESULT End(const Failure& f) {
        if (!f.failed()) return S_OK;
        t_engineErrors.push_back({f.hr, f.text});
        return PostFailure(f, IID_ISSCEEngine);
    }
    // Parses the source first, so its error wins when both texts are bad. On success the two paths
    // differ and the destination does not exist.
    static Failure ParseBoth(BSTR source, BSTR destination, ConnectionText& from, ConnectionText& to) {
        Failure f = ParseConnectionText(source, from);
        if (!f.failed()) f = ParseConnectionText(destination, to);
        if (f.failed()) return f;
        // Compares the host paths rather than the texts, so two spellings that map to the same
        // host path are caught.
        std::string a = files::HostPath(from.dataSource), b = files::HostPath(to.dataSource);
        // Comes before the existence test; otherwise naming an existing source twice would be
        // reported only as an existing destination.
        if (a == b) return Failure{E_INVALIDARG, L"The source and the destination are the same file.", 0};
        if (FileExists(b))
            return Failure{HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), L"The destination database file already exists.", 0};
        return {};
    }
};

// A reader over the calling thread's error list. It may be created after the failure, but must be
// used on the thread that made the engine call and before that thread's next one, which clears the
// list.
class EngineErrors final : public DispatchBase<ISSCEError>, com::RefCounted {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        com::ComPtr<EngineErrors> errors(new EngineErrors());
        return errors->QueryInterface(riid, ppv);
    }

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ISSCEError)
            return Hand(static_cast<ISSCEError*>(this), ppv);
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(t_engineErrors.size());
        return S_OK;
    }
    HRESULT GetRecord(LONG index, HRESULT* hr, BSTR* description) override {
        if (!hr || !description) return E_POINTER;
        *description = nullptr;
        // Indexes start at 0, so with one record only 0 is valid. The sign is tested before the
        // cast, which would turn -1 into a huge value.
        if (index < 0 || static_cast<size_t>(index) >= t_engineErrors.size()) return E_INVALIDARG;
        const auto& [code, text] = t_engineErrors[static_cast<size_t>(index)];
        *hr = code;
        *description = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        // The caller owns the returned string and releases it with SysFreeString. When the
        // allocation fails, the record's code has already been written to hr.
        return *description ? S_OK : E_OUTOFMEMORY;
    }
};

// These register both factories during static initialisation; they come last because they need the
// complete classes.
com::BuiltinClass g_engineClass(CLSID_SSCEEngine, &Engine::Create);
com::BuiltinClass g_errorClass(CLSID_SSCEError, &EngineErrors::Create);

}  // namespace
}  // namespace oslayer::sqlce
