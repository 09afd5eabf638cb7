// Linked with one layer's whole archive and the layers below it; building it
// is the check (see CMakeLists.txt). It is never run.
int main()
{
    return 0;
}
