import QtQml 2.2

// Test double of the program's enumeration holder of the same name.
QtObject {
    enum UpgradeStatus { HAS_UPGRADE, UPGRADING, UPGRADE_FAILED, NONE_UPGRADE }
}
