<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>QtServices</name>
    <message>
        <source>%1 could not be started: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete %1: there is no such file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot move %1 to the trash: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot delete %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot copy %1: there is no such file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot copy %1: the source and the destination are the same file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 already exists. Do you want to replace it?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program on this computer opens FTP addresses.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program could open the FTP address (tried: %1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a regular file, so it was left as it is.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsFailureReporter</name>
    <message>
        <source>Error into INI file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle could not save a setting to %1:
%2

The change was not stored. You will be told again only after a setting has been saved successfully.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::Application</name>
    <message>
        <source>Brindle cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a PPF patch. Brindle opens PPF patches only.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::Desktop</name>
    <message>
        <source>Brindle needs a graphical desktop, and there is none here (neither DISPLAY nor WAYLAND_DISPLAY is set).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle cannot tell which folder it was started from: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle cannot work from the folder &quot;%1&quot;: its name is not valid text on this system. Move Brindle into a folder with a plain name and start it again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle is installed in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle&apos;s folder %1 is read-only for you</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, and there is no folder for your own data either (is HOME set?). Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1, and the folder for your settings, %2, cannot be created. Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::LaunchPlan</name>
    <message>
        <source>This link has no command line, so there is no program to start.

Set its program again in Setup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a folder, not a program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program of this link could not be found.

Command line: %1

Tried:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The program %1 could not be opened: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a Windows program. Brindle starts Windows programs through Wine, which is not installed.

Install Wine (for example: sudo apt install wine) and pick the entry again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a program that can be started: it is neither marked as executable nor a Windows program.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::LinkBox</name>
    <message>
        <source>%1, entries</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::MapBackup</name>
    <message>
        <source>Please locate the Halo 2 map file you want to backup. For more information on how this works, please see help on the main window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup was made, but Brindle could not remember which map it belongs to. Do not use &quot;Restore your backup&quot; until a backup has been made again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This action will overwrite your current map file. Continue anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No backup has been made yet, so there is nothing to restore. Use &quot;Backup your current mod&quot; first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup file is missing, so there is nothing to restore. Your map was not touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A PPF tool is still running. Please wait until it has finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A backup or restore is still being copied. Please wait until it has finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This map&apos;s name begins or ends with a blank, or holds a line break, so Brindle could not remember it exactly. Please rename the map and make the backup again. Nothing was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is one of Brindle&apos;s own files, not a map. Nothing was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle cannot write its settings file, so it could not remember which map the backup belongs to. Nothing was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was restored.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The remembered map is not a full path.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The remembered map is one of Brindle&apos;s own files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The remembered map is a folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The remembered map is not a regular file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The remembered map cannot be replaced: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::PpfBuiltInEngine</name>
    <message>
        <source>The patch was applied successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your map as it was before is kept at:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your map was not changed. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching was stopped. Your map was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch was not applied. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your map was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Making the PPF was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF was not made. %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::PpfToolEngine</name>
    <message>
        <source>The existing PPF could not be moved out of the way, so no new one was made.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching was stopped. Your map was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF tool could not be started, so your map was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch was applied successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching did not finish, and your map could not be put back. A copy of it as it was before is here:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patching was stopped. Your map was put back as it was before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF tool ended abnormally. Your map was put back as it was before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch was not applied. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your map was put back as it was before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF tool could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Making the PPF was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF tool ended abnormally.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF was not made. %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::PpfTools</name>
    <message>
        <source>The patch does not fit this map: its check of the map failed, so the map was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The tool did not report success.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A PPF tool is still running. Please wait until it has finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify your PPF.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify the map you want patched. A backup will be made at this programs working directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Applying %1 to %2…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify your unmodded map.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify your modded map.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify where you want you PPF to be.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF would be written over one of your maps. Please choose another name for it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Making %1…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF was made successfully.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What the tool wrote could not be taken away; do not use %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF that was there before is as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF that was there before is at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 record</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 records</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is not a PPF patch: it does not begin with PPF10, PPF20 or PPF30</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it ends inside its header (%1 of %2 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it ends inside its validation block (%1 of %2 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its header is inconsistent: it begins as %1 but its encoding byte is %2 (%1 has %3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its header is damaged: the validation and undo flags must be 0 or 1, they are %1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its validation block is for an unknown image type (%1), so it cannot be checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its FILE_ID.DIZ area ends in a length field of %1 bytes, where %2 has %3; where its records end is ambiguous, so it is not used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its FILE_ID.DIZ area gives a text length of %1 bytes that does not lead to the area&apos;s beginning; where its records end is ambiguous, so it is not used</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record %1 (at byte %2) is the start of a FILE_ID.DIZ area whose end is missing or damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record %1 (at byte %2) is cut short: it needs %3 bytes, the records end %4 bytes after its start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>record %1 (at byte %2) is cut short: the records end %3 bytes after its start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patched: %1 of the %2 patch applied to %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Patched: %1 of the %2 patch &quot;%3&quot; applied to %4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Made %1: %2, %3 bytes added at the end.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Made %1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 patch: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch holds no changes: the map was not touched.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The map is already patched: it holds every byte of this patch.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The map already holds the bytes from before the patch: nothing to undo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The two files are the same: no patch was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancelled: nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch %1 was not used: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch %1 holds no undo data (%2), so it cannot be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The map %1 cannot be changed: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch does not fit this map: it was made for a file of %1 bytes, %2 has %3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The safety copy cannot be the map itself (%1).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch does not fit this map: record %1 writes at byte %2 (%3), past the end of the map (%4 bytes).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch does not fit this map: the 1024 bytes at %1 are not those of the file the patch was made from (validation failed).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The description is %1 bytes long; a patch holds at most %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The FILE_ID.DIZ text is %1 bytes long; a patch holds at most %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The image type must be 0 (BIN) or 1 (GI).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The modded file (%1 bytes) is shorter than the unmodded one (%2 bytes): a PPF 3.0 patch cannot make a file shorter.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch cannot be written over %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch %1 ended early while it was read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The patch changed while it was applied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 changed its size while it was copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The files changed their size while they were read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not enough free space beside %1 for the patched copy: %2 MB needed, %3 MB free.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot make the safety copy: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A backup or restore is still being copied. Please wait until it has finished.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PPF would be written over one of Brindle&apos;s own files. Please choose another name for it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::QtHttpJob</name>
    <message>
        <source>The request was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server did not answer in time.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The answer is longer than the %1 KiB a request may bring.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent the request on to another server (%1), which is not followed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server sent the request on more than %1 times.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::QtProcessJob</name>
    <message>
        <source>It was stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It ended abnormally.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 could not be started: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::QtServices</name>
    <message>
        <source>there is no trash folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot copy %1: the source and the destination are the same file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The copy was cancelled; %1 is as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot move %1 to the trash: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot copy %1 to %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::QuickAccess</name>
    <message>
        <source>Your favourite site has no address yet. Please set it in setup before you use this feature.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please set your Xbox FTP settings in setup before you use this feature.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No program on this computer can open your Xbox&apos;s maps over FTP. Install an FTP client such as FileZilla, or paste the address into one: it is on the clipboard, without your password.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please set your mod folder in setup before you use this feature.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your mod folder does not exist. Please check it in setup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your mod folder could not be opened in the file browser.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The web browser could not be started.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your favourite site&apos;s address is not a web address; only http and https addresses open. Please check it in setup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Xbox&apos;s IP address is not an IP address or a host name. Please check your FTP settings in setup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port after your Xbox&apos;s IP address must be a number from 1 to 65535. Please check your FTP settings in setup.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::TwoRowTabs</name>
    <message>
        <source>Link boxes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::UpdateCheck</name>
    <message>
        <source>Updates of Brindle come with your system&apos;s packages.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Asking the update server for the current release…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle could not check for a newer release. %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It sent an empty answer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It answered “%1”.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The update server&apos;s answer is not a release number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version of this program is available at %1. This program does not yet support automatic downlaods, so you will have to download it yourself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You have the most up to date version of this program. </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::WorkingWindow</name>
    <message>
        <source>Brindle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Working</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::config</name>
    <message>
        <source>It is %1 MB; a settings file may be at most %2 MB.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It begins like a UTF-16 text but is not valid UTF-16.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is not a text file: it holds the control character %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::frmEINI</name>
    <message>
        <source>Edit INI (Advanced)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file %1 cannot be read, so it cannot be edited here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Now exiting to prevent any memory leaks. Your new settings will be in effect when you next load the program.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This action will overwrite your settings.ini file with the one you just made. A backup copy will be made and cane be restored by choosing &apos;Restore&apos; from the toolbar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file %1 cannot be read, so no backup of it could be made. Nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup copy %1 cannot be written. Nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file %1 cannot be written; it was left as it was.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No backup to restore from!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup copy %1 is missing, so there is nothing to restore. Your settings file was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup copy %1 cannot be read. Your settings file was not changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This action will overwrite the settings.ini file you are currently using, copy the backup over it, and delete the backup. Continue anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file %1 cannot be written; it was left as it was, and so was the backup.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This text cannot be saved: Brindle could not read it back as its settings file. Nothing was saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The settings file %1 was changed by another program, or by the setup window, since it was opened here.

Yes: save your text over it; the changed file is kept as the backup copy.
No: show the changed file here instead; your edits are dropped and nothing is saved.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup copy %1 is not a settings file Brindle can read, so it was not restored. Your settings file and the backup were left as they were.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::frmHelp</name>
    <message>
        <source>About This Program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>by Ansel Wardrop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ansel@brindle.example.com</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This simple program allows you to store your Halo 2 modding programs for quick access. It also gives you quick access to things that would otherwise take running through folders or other dialogs, like opening your xbox&apos;s FTP and backing up maps. It was bult with simplicity in mind, while allowing the most flexibility.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To open your programs: Just click on the down arrows on the boxes on the main window to see your programs. Click one to start it up.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To backup your map: Are you modding, and don&apos;t want to take the time to copy your mod, make a new folder, and paste it there? Well, just click &quot;Backup your current mod&quot; and a simple dialog will pop up asking for the mapfile you want to make a backup of. Once you&apos;ve made a backup, you can restore it through &quot;Restore your backup&quot;. It will delete the file you are using and overwrite it with the backup file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To add new programs: Just click &quot;Setup&quot; on top of the main window to be brought to the setup window. In the box that asks for the name of the drop-down box, you can name the boxes that appear on the main window. By clicking &quot;Add link&quot;, a window will pop up asking for the name of your new addition as well as the location. You can go between different boxes using the tabs at the top. A more advanced &quot;Edit INI&quot; Function will be enabled later as soon as I add it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To Quick FTP into your maps folder: In the setup window, just insert your xbox&apos;s FTP settings, then click FTP to your maps on the main window and a browser will pop up with your Halo 2 map folder.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To add your own favorite Halo 2 modding website: The button on the main window labeled &quot;%1&quot; is completely configurable for your favorite Halo 2 moding website. Just insert the name you want displayed and the URL on the settings window and the button will then point at your website!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go To </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check For New Mods: This button points at a website set up to be updated with downloads for new Halo 2 mods. The website is updated as often as I can do it, so check there often to see if there are any new additions!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Recoginition goes to:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle Home</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Example Modding Site</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mods Net</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corin Halloway: testing, hosting and code samples</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>,</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version %1. Your settings are kept in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No web browser could be started to show %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::frmMain</name>
    <message>
        <source>Brindle</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup your current mod</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore your backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Apply a PPF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make a PPF</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for new mods</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check for Program Updates</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open your mod folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FTP to your maps</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link box %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Link box %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go To </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Go to your favourite site</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::frmSetup</name>
    <message>
        <source>Setup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Executables (*.exe)|*.exe|All files (*)|*</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit INI...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Box #%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name for Drop-Down box:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name for drop-down box %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add a link to box %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove a link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove the last link of box %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove a</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Box %1 visible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shows or hides box %1 on the main window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit Links:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Links of box %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Xbox FTP Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Xbox&apos;s IP:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Username:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Halo 2 Map Folder:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Where Is Your Halo 2 Modding Folder?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Halo 2 modding folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Define Your Favorite Halo 2 Modding Website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>URL:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Favorite site name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Favorite site URL</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Box %1 already holds %2 links, the most a box can hold. Remove a link before adding another.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please specify a program to load!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Specify a name for your new link</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no link to remove in box %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a name for your new item.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invisible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Editing the INI file by hand is still new and may not be entirely stable. Don&apos;t worry too much: the worst it can do is muddle your settings file.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Xbox&apos;s IP address takes at most %1 characters; the pasted text was not taken.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>brindle::main</name>
    <message>
        <source>Usage: brindle [options] [PATCH.ppf]

Brindle gathers the chores of Halo 2 map modding in one window: eight boxes of your
own tools, a backup of a map, PPF patches, the console&apos;s maps over FTP, your mod folder
and your favourite site. Given a PPF patch, it starts applying it. A Brindle already
running for the same settings takes the patch over.

Its settings (Settings.ini) and the Resources folder for the PPF tools live beside the
program when that folder is yours to write (a portable copy); an installed copy keeps
them in $XDG_DATA_HOME/Brindle (~/.local/share/Brindle). brindle-ppf applies and
makes PPF patches from scripts.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A PPF patch to apply.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Brindle opens one patch at a time.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
