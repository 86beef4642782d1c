#include "mosquitto_library.h"

#include <string>

#include "vorn/system/resident_library.h"

namespace Holv {
namespace Internal {
namespace {

bool SetUp(const MosquittoLibrary& mosquitto, std::string& error) {
    const int code = mosquitto.lib_init();
    if (code == MOSQ_ERR_SUCCESS)
        return true;
    error = std::string("libmosquitto's set-up failed: ") + mosquitto.strerror(code);
    return false;
}

}  // namespace

const MosquittoLibrary* Mosquitto() {
    using Vorn::Entry;
    using L = MosquittoLibrary;
    // The name under which the system keeps the libmosquitto of the headers built against. The
    // first links may start on several threads at once, and the library's set-up must run
    // exactly once: the function-local static sees to both.
    static const Vorn::ResidentTable<MosquittoLibrary> mosquitto(
        "Holv::Mosquitto", "no message queue", SetUp,
        Vorn::EntriesOf(
            "libmosquitto.so.1", Entry("mosquitto_lib_init", &L::lib_init),
            Entry("mosquitto_new", &L::new_client), Entry("mosquitto_destroy", &L::destroy),
            Entry("mosquitto_int_option", &L::int_option),
            Entry("mosquitto_threaded_set", &L::threaded_set),
            Entry("mosquitto_username_pw_set", &L::username_pw_set),
            Entry("mosquitto_connect_v5_callback_set", &L::connect_v5_callback_set),
            Entry("mosquitto_subscribe_v5_callback_set", &L::subscribe_v5_callback_set),
            Entry("mosquitto_message_v5_callback_set", &L::message_v5_callback_set),
            Entry("mosquitto_connect_async", &L::connect_async), Entry("mosquitto_loop", &L::loop),
            Entry("mosquitto_disconnect", &L::disconnect),
            Entry("mosquitto_subscribe_v5", &L::subscribe_v5),
            Entry("mosquitto_publish_v5", &L::publish_v5),
            Entry("mosquitto_property_add_string", &L::property_add_string),
            Entry("mosquitto_property_add_binary", &L::property_add_binary),
            Entry("mosquitto_property_read_binary", &L::property_read_binary),
            Entry("mosquitto_property_free_all", &L::property_free_all),
            Entry("mosquitto_strerror", &L::strerror),
            Entry("mosquitto_reason_string", &L::reason_string)));
    return mosquitto.Get();
}

}  // namespace Internal
}  // namespace Holv
