import QtQuick 2.9
import QtTest 1.2
import "qrc:/view/BasicControl"

TestCase {
    id: testCase
    name: "SharedControls"
    when: windowShown
    width: 200
    height: 200

    Component {
        id: batteryComponent
        Battery {}
    }
    Component {
        id: radiosComponent
        Row {
            property alias group: group
            property alias red: red
            property alias small: small
            MyRadioGroup {
                id: group
            }
            ColorRadio {
                id: red
                group: group
                color: "#F53F3F"
            }
            SizeRadio {
                id: small
                group: group
                source: "image://pictures/loading_16_16.png"
            }
        }
    }
    Component {
        id: switchComponent
        MySwitch {}
    }

    function test_battery_data() {
        return [
            { tag: "empty", level: 0, fill: 1, color: "#f53f3f" },
            { tag: "low", level: 20, fill: 4, color: "#f53f3f" },
            { tag: "just above low", level: 21, fill: 4.2, color: "#00cc7e" },
            { tag: "full", level: 100, fill: 20, color: "#00cc7e" },
        ]
    }
    function test_battery(data) {
        var battery = createTemporaryObject(batteryComponent, testCase, { level: data.level })
        var fill = findChild(battery, "batteryFill")
        compare(fill.width, data.fill)
        compare(fill.height, 8)
        compare(String(fill.color), data.color)
        compare(findChild(battery, "batteryText").text, data.level + "%")
    }

    function test_a_group_shows_one_radio_selected() {
        var radios = createTemporaryObject(radiosComponent, testCase)
        compare(radios.red.width, 26)
        compare(radios.red.selected, false)
        compare(radios.small.selected, false)
        radios.group.selected = radios.red
        compare(radios.red.selected, true)
        compare(radios.small.selected, false)
        radios.group.selected = radios.small
        compare(radios.red.selected, false)
        compare(radios.small.selected, true)
        radios.red.enabled = false
        compare(radios.red.opacity, 0.4)
    }

    function test_switch_track_follows_the_state() {
        var control = createTemporaryObject(switchComponent, testCase)
        compare(control.width, 40)
        compare(control.height, 24)
        compare(String(control.indicator.color), "#17000000")
        control.checked = true
        compare(String(control.indicator.color), "#228fff")
    }
}
