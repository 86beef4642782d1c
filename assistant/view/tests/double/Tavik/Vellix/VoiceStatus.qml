import QtQml 2.2

// Test double of the program's enumeration holder of the same name.
QtObject {
    enum VoiceStatus { LISTENNING, ASR_RESULT, ACTION_RESULT, INVALID }
}
