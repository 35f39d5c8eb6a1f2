<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>brindle::frmMain</name>
    <message>
        <source>Link box %1</source>
        <translation>Verknüpfungsliste %1</translation>
    </message>
</context>
</TS>
