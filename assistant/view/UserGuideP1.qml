import QtQuick 2.9
import "BasicControl"

// The first guide page: a welcome that fades in, then the button that starts the connection guide.
Item {
    id: page
    signal finished

    RadiusImage {
        width: 380
        height: 392
        source: "image://pictures/user_guid_bg_left_top.png"
    }
    RadiusImage {
        width: 305
        height: 240
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        source: "image://pictures/user_guid_bg_right_bottom.png"
    }
    MyText {
        id: welcome
        objectName: "welcome"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 200
        horizontalAlignment: Text.AlignHCenter
        text: "欢迎使用Vellix应用\n请先连接Vellix"
        font.pixelSize: 30
        opacity: 0
    }
    BasicButtonBlue {
        id: startButton
        objectName: "startButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 165
        text: "开始连接"
        font.pixelSize: 16
        opacity: 0
        visible: opacity > 0
        onClicked: page.finished()
    }

    SequentialAnimation {
        objectName: "welcomeAnimation"
        running: true
        PauseAnimation { duration: 500 }
        NumberAnimation {
            target: welcome
            property: "opacity"
            to: 1
            duration: 1000
            easing.type: Easing.InOutQuad
        }
        PauseAnimation { duration: 1000 }
        ParallelAnimation {
            NumberAnimation { target: startButton; property: "opacity"; to: 1; duration: 300 }
            NumberAnimation {
                target: startButton
                property: "anchors.bottomMargin"
                from: 165
                to: 170
                duration: 300
            }
        }
    }
}
