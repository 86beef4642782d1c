#pragma once

#include <mosquitto.h>

namespace Holv {
namespace Internal {

// The libmosquitto entry points the link calls, looked up when the first link is started instead
// of at program start: the library brings the TLS libraries with it, which cost every start time
// while most runs of a program never talk to the speech service.
struct MosquittoLibrary {
    decltype(&::mosquitto_lib_init) lib_init;
    decltype(&::mosquitto_new) new_client;
    decltype(&::mosquitto_destroy) destroy;
    decltype(&::mosquitto_int_option) int_option;
    decltype(&::mosquitto_threaded_set) threaded_set;
    decltype(&::mosquitto_username_pw_set) username_pw_set;
    decltype(&::mosquitto_connect_v5_callback_set) connect_v5_callback_set;
    decltype(&::mosquitto_subscribe_v5_callback_set) subscribe_v5_callback_set;
    decltype(&::mosquitto_message_v5_callback_set) message_v5_callback_set;
    decltype(&::mosquitto_connect_async) connect_async;
    decltype(&::mosquitto_loop) loop;
    decltype(&::mosquitto_disconnect) disconnect;
    decltype(&::mosquitto_subscribe_v5) subscribe_v5;
    decltype(&::mosquitto_publish_v5) publish_v5;
    decltype(&::mosquitto_property_add_string) property_add_string;
    decltype(&::mosquitto_property_add_binary) property_add_binary;
    decltype(&::mosquitto_property_read_binary) property_read_binary;
    decltype(&::mosquitto_property_free_all) property_free_all;
    decltype(&::mosquitto_strerror) strerror;
    decltype(&::mosquitto_reason_string) reason_string;
};

// libmosquitto, opened and set up once on the first call from any thread. Null, with the reason
// logged, when it cannot be loaded.
const MosquittoLibrary* Mosquitto();

}  // namespace Internal
}  // namespace Holv
