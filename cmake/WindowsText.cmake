# Copies a text file for Windows: with CR LF line endings, which every Windows editor shows as lines
# (Notepad before Windows 10 1809 shows a file of LF endings as one long line).
#
#   cmake -DINPUT=FILE -DOUTPUT=FILE -P cmake/WindowsText.cmake
file (READ "${INPUT}" text)
string (REPLACE "\r\n" "\n" text "${text}")
string (REPLACE "\n" "\r\n" text "${text}")
file (WRITE "${OUTPUT}" "${text}")
