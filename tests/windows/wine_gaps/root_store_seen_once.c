/* Wine gap: the default chain engine sees the current user's Root store as it was when the
   process first built a chain. A certificate added to that store afterwards is in the store (a
   fresh CertOpenStore finds it), yet a chain that ends at it stays untrusted; on Windows the
   engine follows the store. Fresh self-signed certificates on each run, so that what an earlier
   run left in the store cannot hide the gap. Exit status 0 when the second certificate is
   trusted, 1 when it is not, 2 when the first one already was not (nothing shown). */
#include <stdio.h>
/* clang-format off */
#include <windows.h>
#include <wincrypt.h>
/* clang-format on */

static HCERTSTORE OpenRoot(void) {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
}

/* A self-signed certificate with a name of this run's own; null on failure. */
static PCCERT_CONTEXT MakeCertificate(int which) {
    char text[96];
    BYTE encoded[256];
    DWORD size = sizeof encoded;
    CERT_NAME_BLOB name;
    snprintf(text, sizeof text, "CN=gap root %d of run %lu.%lu", which,
             (unsigned long)GetCurrentProcessId(), (unsigned long)GetTickCount());
    if (!CertStrToNameA(X509_ASN_ENCODING, text, CERT_X500_NAME_STR, NULL, encoded, &size, NULL))
        return NULL;
    name.cbData = size;
    name.pbData = encoded;
    return CertCreateSelfSignCertificate(0, &name, 0, NULL, NULL, NULL, NULL, NULL);
}

static BOOL AddToRoot(PCCERT_CONTEXT cert) {
    HCERTSTORE root = OpenRoot();
    BOOL added = root != NULL && CertAddCertificateContextToStore(
                                     root, cert, CERT_STORE_ADD_REPLACE_EXISTING, NULL);
    if (root != NULL) CertCloseStore(root, 0);
    return added;
}

static BOOL InRoot(PCCERT_CONTEXT cert) {
    HCERTSTORE root = OpenRoot();
    PCCERT_CONTEXT found = NULL;
    if (root == NULL) return FALSE;
    found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, NULL);
    if (found != NULL) CertFreeCertificateContext(found);
    CertCloseStore(root, 0);
    return found != NULL;
}

static void RemoveFromRoot(PCCERT_CONTEXT cert) {
    HCERTSTORE root = OpenRoot();
    PCCERT_CONTEXT found = NULL;
    if (root == NULL) return;
    found = CertFindCertificateInStore(root, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert, NULL);
    if (found != NULL) CertDeleteCertificateFromStore(found);
    CertCloseStore(root, 0);
}

/* The chain's trust errors as the default engine builds it (0: trusted); ~0 when none. */
static DWORD ChainErrors(PCCERT_CONTEXT cert) {
    CERT_CHAIN_PARA para = {0};
    PCCERT_CHAIN_CONTEXT chain = NULL;
    DWORD errors = ~0u;
    para.cbSize = sizeof para;
    if (CertGetCertificateChain(NULL, cert, NULL, NULL, &para, 0, NULL, &chain)) {
        errors = chain->TrustStatus.dwErrorStatus &
                 (CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                  CERT_TRUST_IS_NOT_SIGNATURE_VALID);
        CertFreeCertificateChain(chain);
    }
    return errors;
}

int main(void) {
    PCCERT_CONTEXT first = MakeCertificate(1), second = MakeCertificate(2);
    DWORD firstErrors, secondErrors;
    if (first == NULL || second == NULL || !AddToRoot(first)) {
        printf("could not make the certificates or add the first to the Root store\n");
        return 2;
    }
    firstErrors = ChainErrors(first);
    printf("first certificate added to the Root store; its chain's errors: 0x%lx\n",
           (unsigned long)firstErrors);
    AddToRoot(second);
    secondErrors = ChainErrors(second);
    printf(
        "second added after that chain; in a fresh open of the store: %s; its chain's "
        "errors: 0x%lx\n",
        InRoot(second) ? "yes" : "no", (unsigned long)secondErrors);
    RemoveFromRoot(first);
    RemoveFromRoot(second);
    CertFreeCertificateContext(first);
    CertFreeCertificateContext(second);
    if (firstErrors != 0) return 2;
    return secondErrors == 0 ? 0 : 1;
}
