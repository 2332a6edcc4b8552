#include "app/dictionaries.h"

#include "app/usercontext.h"

void loadDictionaries(QLabel *, QProgressBar *)
{
    userContext().DB_COD = 1;
}
