import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Quor

// Picks files to import: a click on a folder opens it, a click on a file selects it (with `multiple`, each
// click adds or removes one), and Open hands on exactly the files selected, never a folder.
Dialog {
    id: picker

    // The file name patterns offered, e.g. ["*.gba"], and how the list names them.
    required property var nameFilters
    required property string filterName
    property bool multiple: false
    property url folder: PickerFolders.start
    // The chosen files' URLs, in the order they were chosen.
    property var selectedFiles: []
    // The folder above `folder`; the root is its own.
    readonly property url parentFolder: {
        const path = folder.toString().replace(/\/+$/, "")
        const cut = path.lastIndexOf("/")
        return cut <= "file://".length ? "file:///" : path.slice(0, cut)
    }
    signal filesChosen(var files)

    function isSelected(url) {
        return selectedFiles.some(chosen => chosen.toString() === url.toString())
    }
    function toggle(url) {
        if (isSelected(url))
            selectedFiles = selectedFiles.filter(chosen => chosen.toString() !== url.toString())
        else
            selectedFiles = multiple ? selectedFiles.concat([url]) : [url]
    }
    function openFolder(url) {
        folder = url
        selectedFiles = []
    }
    function choose() {
        if (selectedFiles.length === 0)
            return
        const files = selectedFiles
        close()
        filesChosen(files)
    }

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 40 : 560, 560)
    height: Math.min(parent ? parent.height - 40 : 480, 480)
    onAboutToShow: selectedFiles = []

    header: ColumnLayout {
        spacing: 6
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: picker.title
            font.bold: true
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.leftMargin: 12
            Layout.rightMargin: 16
            ToolButton {
                objectName: picker.objectName + "-up"
                text: "↑ Up"
                enabled: picker.folder.toString() !== "file:///"
                onClicked: picker.openFolder(picker.parentFolder)
            }
            ToolButton {
                text: "⌂ Home"
                onClicked: picker.openFolder(PickerFolders.home)
            }
            Label {
                objectName: picker.objectName + "-folder"
                Layout.fillWidth: true
                text: decodeURIComponent(picker.folder.toString().replace(/^file:\/\//, ""))
                textFormat: Text.PlainText
                elide: Text.ElideLeft
                color: palette.placeholderText
            }
        }
    }

    contentItem: ListView {
        id: entries
        objectName: picker.objectName + "-entries"
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        model: FolderListModel {
            id: folders
            folder: picker.folder
            nameFilters: picker.nameFilters
            showDirsFirst: true
            showDotAndDotDot: false
            sortCaseSensitive: false
        }
        delegate: ItemDelegate {
            id: entry
            required property string fileName
            required property url fileUrl
            required property bool fileIsDir
            objectName: "picker-entry-" + fileName
            width: ListView.view.width
            highlighted: !fileIsDir && picker.isSelected(fileUrl)
            text: (fileIsDir ? "📁  " : picker.isSelected(fileUrl) ? "☑  " : "☐  ") + fileName
            onClicked: fileIsDir ? picker.openFolder(fileUrl) : picker.toggle(fileUrl)
            onDoubleClicked: {
                if (!fileIsDir && !picker.multiple)
                    picker.choose()
            }
        }
        Label {
            anchors.centerIn: parent
            visible: entries.count === 0 && folders.status === FolderListModel.Ready
            text: "No folders or " + picker.filterName + " here."
            color: palette.placeholderText
        }
    }

    footer: RowLayout {
        spacing: 8
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            text: picker.selectedFiles.length === 0
                  ? (picker.multiple ? "Select one or more " : "Select one of the ") + picker.filterName
                  : picker.selectedFiles.length + (picker.selectedFiles.length === 1 ? " file" : " files")
                    + " selected"
            elide: Text.ElideRight
            color: palette.placeholderText
        }
        Button {
            text: "Cancel"
            onClicked: picker.close()
        }
        Button {
            objectName: picker.objectName + "-open"
            Layout.rightMargin: 12
            Layout.bottomMargin: 10
            Layout.topMargin: 6
            text: "Open"
            highlighted: true
            enabled: picker.selectedFiles.length > 0
            onClicked: picker.choose()
        }
    }
}
