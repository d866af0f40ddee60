# kx_add_postgres_test(name)
# Registers the test program `name` (made by kx_add_test) a second time as
# name_postgresql, with the note service keeping its data in PostgreSQL: the fixture
# kxPostgresCluster starts one throwaway cluster for the whole ctest run
# (scripts/pg-cluster.sh) and removes it afterwards. Without PostgreSQL installed the
# second set is left out, and configuring says so.
file(GLOB _kx_pg_initdb /usr/lib/postgresql/*/bin/initdb)
list(SORT _kx_pg_initdb)
list(LENGTH _kx_pg_initdb _kx_pg_count)
set(KX_POSTGRES_TESTS OFF)
if(_kx_pg_count GREATER 0)
  list(GET _kx_pg_initdb -1 _kx_pg_initdb_last)
  get_filename_component(KX_POSTGRES_BIN "${_kx_pg_initdb_last}" DIRECTORY)
  set(KX_POSTGRES_TESTS ON)
  # One directory per build tree, outside it: the cluster's system user must reach it.
  string(MD5 _kx_pg_hash "${CMAKE_BINARY_DIR}")
  string(SUBSTRING "${_kx_pg_hash}" 0 12 _kx_pg_hash)
  set(KX_POSTGRES_TEST_DIR "/tmp/kxnote-pgtest-${_kx_pg_hash}")
  add_test(NAME kxnote_postgres_cluster_start
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pg-cluster.sh start ${KX_POSTGRES_TEST_DIR})
  add_test(NAME kxnote_postgres_cluster_stop
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/pg-cluster.sh stop ${KX_POSTGRES_TEST_DIR})
  set_tests_properties(kxnote_postgres_cluster_start PROPERTIES FIXTURES_SETUP kxPostgresCluster TIMEOUT 120)
  set_tests_properties(kxnote_postgres_cluster_stop PROPERTIES FIXTURES_CLEANUP kxPostgresCluster TIMEOUT 60)
else()
  message(STATUS "PostgreSQL is not installed: the note service tests run on SQLite only"
                 " (scripts/setup-debian.sh installs it)")
endif()

function(kx_add_postgres_test name)
  if(NOT KX_POSTGRES_TESTS)
    return()
  endif()
  add_test(NAME ${name}_postgresql COMMAND ${name})
  get_test_property(${name} ENVIRONMENT _kx_env)
  get_test_property(${name} TIMEOUT _kx_timeout)
  list(APPEND _kx_env "KXNOTE_TEST_POSTGRES=${KX_POSTGRES_TEST_DIR}/socket" "KXNOTE_TEST_PGBIN=${KX_POSTGRES_BIN}")
  set_tests_properties(${name}_postgresql PROPERTIES ENVIRONMENT "${_kx_env}" TIMEOUT ${_kx_timeout}
                       FIXTURES_REQUIRED kxPostgresCluster LABELS postgresql)
endfunction()

# kx_postgres_only_test(name): the test `name` itself runs with PostgreSQL (a program
# about several instances on one database); without PostgreSQL it skips and says why.
function(kx_postgres_only_test name)
  if(NOT KX_POSTGRES_TESTS)
    return()
  endif()
  get_test_property(${name} ENVIRONMENT _kx_env)
  list(APPEND _kx_env "KXNOTE_TEST_POSTGRES=${KX_POSTGRES_TEST_DIR}/socket" "KXNOTE_TEST_PGBIN=${KX_POSTGRES_BIN}")
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_kx_env}" FIXTURES_REQUIRED kxPostgresCluster
                       LABELS postgresql)
endfunction()
