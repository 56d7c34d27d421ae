// Linked with the whole of one layer's library and only the layers below it: a link error means
// the layer needs a symbol that only a layer above it defines (cmake/LayerLinks.cmake).
int main()
{
    return 0;
}
