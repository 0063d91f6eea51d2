@echo off
rem Clears the local cache of the client
del /q "%APPDATA%\ULMAR2\Cache\*.*"
