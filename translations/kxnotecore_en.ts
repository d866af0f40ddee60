<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>KXTrashViewWidget</name>
    <message>
        <source>ClearRecycleBin confirm</source>
        <translation>Every item in the Recycle Bin will be deleted for good and cannot be restored. Clear the Recycle Bin?</translation>
    </message>
</context>
</TS>
