#pragma once

#include "identity/SharedUDIDStore.h"

namespace quillet {

enum class SharedUDIDClient { Jovex, AR, Pavo };

// The SharedUDID as each client of the process reaches it: class-wide operations on the
// standard defaults store and the device's pasteboards, with a value cache per client. The
// clients share the stored data, so they answer the same value; they differ only in what a
// fresh value is digested from (the AR tracker uses the process's globally unique string) and
// in that only the Jovex client asks for the slot count.
template <SharedUDIDClient Client> class SharedUDID {
public:
    static std::string value() { return store().value(); }
    static std::string valueWithError(Error* error) { return store().valueWithError(error); }
    static void setOptOut(bool optOut) { store().setOptOut(optOut); }
    static int getSharedUDIDSlotCount() requires(Client == SharedUDIDClient::Jovex) {
        return store().getSharedUDIDSlotCount();
    }
    static std::string _generateFreshSharedUDID() { return store()._generateFreshSharedUDID(); }
    static Dictionary _getDictFromPasteboard(const Pasteboard& pasteboard) {
        return SharedUDIDStore::_getDictFromPasteboard(pasteboard);
    }
    static bool _setDictForPasteboard(const Dictionary& dict, Pasteboard& pasteboard) {
        return SharedUDIDStore::_setDictForPasteboard(dict, pasteboard);
    }

private:
    static SharedUDIDStore& store() {
        static SharedUDIDStore* instance = new SharedUDIDStore(
            Client == SharedUDIDClient::AR ? SharedUDIDStore::FreshSource::GloballyUniqueString
                                           : SharedUDIDStore::FreshSource::NewUUID);
        return *instance;
    }
};

using JXCSharedUDID = SharedUDID<SharedUDIDClient::Jovex>;
using ARSharedUDID = SharedUDID<SharedUDIDClient::AR>;
using PavoSharedUDID = SharedUDID<SharedUDIDClient::Pavo>;

} // namespace quillet
