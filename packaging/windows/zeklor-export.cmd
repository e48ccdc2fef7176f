@echo off
rem Runs one export of ZEKLOR, for the Task Scheduler (see README.txt in this folder).
rem Copy this file next to the tool, e.g. to C:\Quorvalis\app\bin, and fill in the key, or
rem better: set ZEKLOR_CREDENTIAL_KEY as a user environment variable of the account the
rem task runs as and delete the "set" line.
rem   zeklor-export.cmd <Dateiname> <Dateityp>
setlocal
set ZEKLOR_CREDENTIAL_KEY=change-me
rem The tool finds ..\..\Files\Quorvalis.Ini and ..\..\Quorvalis_php\log from its working
rem directory, so it runs where this file is.
cd /d "%~dp0"
"%~dp0zeklor.exe" %1 %2
exit /b %ERRORLEVEL%
