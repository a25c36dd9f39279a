// The program the shared precompiled test headers are built for (cmake/KorvinPch.cmake).
int main() {
    return 0;
}
