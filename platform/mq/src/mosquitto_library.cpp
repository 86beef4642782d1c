#include "mosquitto_library.h"

#include "vorn/application/log_hook.h"
#include "vorn/system/resident_library.h"

namespace Holv {
namespace Internal {
namespace {

// The name under which the system keeps the libmosquitto of the headers built against.
constexpr const char* kMosquittoLibraryName = "libmosquitto.so.1";

bool FindAll(Vorn::ResidentLibrary& library, MosquittoLibrary& m, std::string& error) {
    return library.Find("mosquitto_lib_init", m.lib_init, error) &&
           library.Find("mosquitto_new", m.new_client, error) &&
           library.Find("mosquitto_destroy", m.destroy, error) &&
           library.Find("mosquitto_int_option", m.int_option, error) &&
           library.Find("mosquitto_threaded_set", m.threaded_set, error) &&
           library.Find("mosquitto_username_pw_set", m.username_pw_set, error) &&
           library.Find("mosquitto_connect_v5_callback_set", m.connect_v5_callback_set, error) &&
           library.Find("mosquitto_subscribe_v5_callback_set", m.subscribe_v5_callback_set,
                        error) &&
           library.Find("mosquitto_message_v5_callback_set", m.message_v5_callback_set, error) &&
           library.Find("mosquitto_connect_async", m.connect_async, error) &&
           library.Find("mosquitto_loop", m.loop, error) &&
           library.Find("mosquitto_disconnect", m.disconnect, error) &&
           library.Find("mosquitto_subscribe_v5", m.subscribe_v5, error) &&
           library.Find("mosquitto_publish_v5", m.publish_v5, error) &&
           library.Find("mosquitto_property_add_string", m.property_add_string, error) &&
           library.Find("mosquitto_property_add_binary", m.property_add_binary, error) &&
           library.Find("mosquitto_property_read_binary", m.property_read_binary, error) &&
           library.Find("mosquitto_property_free_all", m.property_free_all, error) &&
           library.Find("mosquitto_strerror", m.strerror, error) &&
           library.Find("mosquitto_reason_string", m.reason_string, error);
}

const MosquittoLibrary* Open() {
    static Vorn::ResidentLibrary library(kMosquittoLibraryName);
    static MosquittoLibrary mosquitto{};
    std::string error;
    if (!LoadMosquitto(library, mosquitto, error)) {
        VORN_HOOK_LOG("Holv::Mosquitto", Vorn::LogFailure) << "no message queue: " << error;
        return nullptr;
    }
    return &mosquitto;
}

}  // namespace

bool LoadMosquitto(Vorn::ResidentLibrary& library, MosquittoLibrary& mosquitto,
                   std::string& error) {
    if (!FindAll(library, mosquitto, error)) {
        return false;
    }
    const int code = mosquitto.lib_init();
    if (code != MOSQ_ERR_SUCCESS) {
        error = std::string("libmosquitto's set-up failed: ") + mosquitto.strerror(code);
        return false;
    }
    return true;
}

const MosquittoLibrary* Mosquitto() {
    // A function-local static: the first links may start on several threads at once, and the
    // library's set-up must run exactly once.
    static const MosquittoLibrary* const mosquitto = Open();
    return mosquitto;
}

}  // namespace Internal
}  // namespace Holv
