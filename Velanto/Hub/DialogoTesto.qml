import QtQuick
import Velanto

// The picker of the glossary's and the snippets' imports: one plain-text, CSV,
// TSV or JSON file, with the dialog's own title.
DialogoFile {
    nameFilters: [qsTr("Testo, CSV, TSV o JSON (*.txt *.csv *.tsv *.json)")]
}
